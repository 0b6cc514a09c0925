// Numbers kept as their text; see number_text.h.
#include "source/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace feedsmith {
namespace {

// The binary subtypes that mark a kept number, by the kind its text spells.
constexpr std::uint64_t kIntegerText = 0x4E49;  // "NI"
constexpr std::uint64_t kFloatText = 0x4E46;    // "NF"

// Goes by spelling, not value: "100" is an integer, "1e2" and "100.0" are not.
bool spellsInteger(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

// 0 means "not a kept number", whether the value is not binary, has no subtype or has a foreign
// one.
std::uint64_t keptSubtype(const Json& value) {
  if (!value.is_binary()) return 0;
  const Json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype()) return 0;
  return bytes.subtype() == kIntegerText || bytes.subtype() == kFloatText ? bytes.subtype() : 0;
}

}  // namespace

Json numberKeptAsText(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return Json::binary(std::move(bytes), spellsInteger(text) ? kIntegerText : kFloatText);
}

// Stays a plain double only where the library would write the same text back. "0.1" does; "1.50"
// would come back as "1.5", so its text is kept. An integer too long for 64 bits arrives here as a
// double too, and is kept with the integer mark.
Json numberReadAs(double value, std::string_view text) {
  // The lexer writes the locale's decimal point into the text it hands on; a JSON number has only ".".
  std::string spelled(text);
  for (char& c : spelled)
    if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
  Json number(value);
  if (number.dump() == spelled) return number;
  return numberKeptAsText(spelled);
}

// The view points into the value's own bytes, so it must not outlive or span a change of that
// value. It is empty for anything but a kept number.
std::string_view keptNumberText(const Json& value) {
  if (keptSubtype(value) == 0) return {};
  const Json::binary_t& bytes = value.get_binary();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool isNumber(const Json& value) { return value.is_number() || keptSubtype(value) != 0; }

bool isInteger(const Json& value) { return value.is_number_integer() || keptSubtype(value) == kIntegerText; }

// Kept text goes through the JSON parser, so a long integer is rounded to the nearest double. 0 is
// also the answer for a value that is no number.
double numberValue(const Json& value) {
  if (value.is_number()) return value.get<double>();
  const std::string_view text = keptNumberText(value);
  if (text.empty()) return 0;
  const Json read = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  return read.is_number() ? read.get<double>() : 0;
}

std::optional<std::int64_t> integerValue(const Json& value) {
  // Unsigned values come first because is_number_integer is true for them as well, and reading one
  // above the signed maximum, such as 9223372036854775808, as signed would change its value.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (keptSubtype(value) != kIntegerText) return std::nullopt;
  const std::string_view text = keptNumberText(value);
  std::int64_t read = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  // The whole text must be consumed and fit, so a kept integer beyond 64 bits gives nothing, not a
  // clipped value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return read;
}

namespace {

// The library's spelling of a double: its shortest digits, fixed from 1e-4 up to 1e15 (".0" after an integral
// one), else d.ddde+XX.
std::string librarySpelling(double value) {
  char buffer[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double. The
  // rest only rearranges them: 1234.5 is written "1.2345e+03", which becomes digits "12345" and
  // exponent 3, so k is 5 and n is 4.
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
  // from_chars accepts a minus but not a plus, so a plus is stepped over.
  std::from_chars(written.data() + e + 1 + (written[e + 1] == '+' ? 1 : 0), written.data() + written.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // the point after the first n digits
  if (digits == "0") return sign + "0.0";
  // 100 has digits "1" and n = 3: two zeros are added, giving "100.0". At 1e15 n is 16, and the
  // exponent form below takes over.
  if (k <= n && n <= 15) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
  if (0 < n && n <= 15)
    return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  // 0.001 has n = -2, so two zeros go after the point; 0.00001 has n = -4 and falls through to
  // "1e-05".
  if (-4 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  std::string out = sign + digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  const int shown = n - 1;
  out += shown < 0 ? "e-" : "e+";
  const std::string magnitude = std::to_string(shown < 0 ? -shown : shown);
  // The exponent has at least two digits: "1e-07", but "1e+100".
  if (magnitude.size() < 2) out += "0";
  return out + magnitude;
}

// Negative texts are tried as signed and others as unsigned, so the range runs from the signed
// minimum to the unsigned maximum. The text must not be empty, as its first character is read.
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
  // "-0" is the one exception: read as an integer it loses its sign. Integers that do not fit go
  // on to the double check.
  if (spellsInteger(text) && fitsIn64Bits(text)) return text != "-0";
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  // Comparing with the full text also turns down trailing characters, which from_chars would leave
  // unread.
  return librarySpelling(value) == text;
}

bool sameValue(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::null: return true;
    case json::Kind::boolean: return a.boolean() == b.boolean();
    case json::Kind::string: return a.text() == b.text();
    case json::Kind::number: {
      const bool aHeld = libraryKeepsSpelling(a.text()), bHeld = libraryKeepsSpelling(b.text());
      // A spelling the library keeps never equals one it does not, so 1.5 and 1.50 differ.
      if (aHeld != bHeld) return false;
      if (!aHeld) return a.text() == b.text() && a.isInteger() == b.isInteger();
      // Integers compare as text because doubles would merge large neighbours, such as
      // 9007199254740992 and 9007199254740993. An integer and a float compare by value, so 1
      // equals 1.0.
      if (a.isInteger() && b.isInteger()) return a.text() == b.text();
      return a.numberValue() == b.numberValue();
    }
    case json::Kind::array:
      // Sizes are checked first, since std::equal reads as many elements of b as a has.
      return a.size() == b.size() &&
             std::equal(a.elements().begin(), a.elements().end(), b.elements().begin(),
                        [](const json::Value& x, const json::Value& y) { return sameValue(x, y); });
    case json::Kind::object:
      // Members are compared pairwise in order, so the same members in another order are not the
      // same value.
      return a.size() == b.size() && std::equal(a.members().begin(), a.members().end(), b.members().begin(),
                                                [](const json::Member& x, const json::Member& y) {
                                                  return x.key() == y.key() && sameValue(x.value, y.value);
                                                });
  }
  return false;
}

}  // namespace feedsmith
