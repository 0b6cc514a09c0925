// Numbers kept as their text; see number_text.h.
#include "source/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <cstdint>
#include <string>
#include <system_error>

namespace feedsmith {
namespace {

bool spellsInteger(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

// The library's spelling of a double: its shortest digits, fixed from 1e-4 up to 1e15 (".0" after an integral
// one), else d.ddde+XX.
}  // namespace

std::string doubleText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (error != std::errc()) return {};
  std::string_view written(buffer, static_cast<std::size_t>(end - buffer));
  std::string sign;
  if (written.front() == '-') {
    sign = "-";
    written.remove_prefix(1);
  }
  const std::size_t e = written.find('e');
  std::string digits(written.substr(0, e));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  int exponent = 0;
  std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0), written.data() + written.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the point after the first n digits
  if (digits == "0") return sign + "0.0";
  if (k <= n && n <= 15) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
  if (0 < n && n <= 15)
    return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  if (-4 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  std::string out = sign + digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  const int shown = n - 1;
  out += shown < 0 ? "e-" : "e+";
  const std::string magnitude = std::to_string(shown < 0 ? -shown : shown);
  if (magnitude.size() < 2) out += "0";
  return out + magnitude;
}

namespace {

bool fitsIn64Bits(std::string_view text) {
  if (text.front() == '-') {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool libraryKeepsSpelling(std::string_view text) {
  if (spellsInteger(text) && fitsIn64Bits(text)) return text != "-0";
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  return doubleText(value) == text;
}

bool sameValue(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::null: return true;
    case json::Kind::boolean: return a.boolean() == b.boolean();
    case json::Kind::string: return a.text() == b.text();
    case json::Kind::number: {
      const bool aHeld = libraryKeepsSpelling(a.text()), bHeld = libraryKeepsSpelling(b.text());
      if (aHeld != bHeld) return false;
      if (!aHeld) return a.text() == b.text() && a.isInteger() == b.isInteger();
      if (a.isInteger() && b.isInteger()) return a.text() == b.text();
      return a.numberValue() == b.numberValue();
    }
    case json::Kind::array:
      return a.size() == b.size() &&
             std::equal(a.elements().begin(), a.elements().end(), b.elements().begin(),
                        [](const json::Value& x, const json::Value& y) { return sameValue(x, y); });
    case json::Kind::object:
      return a.size() == b.size() && std::equal(a.members().begin(), a.members().end(), b.members().begin(),
                                                [](const json::Member& x, const json::Member& y) {
                                                  return x.key() == y.key() && sameValue(x.value, y.value);
                                                });
  }
  return false;
}

}  // namespace feedsmith
