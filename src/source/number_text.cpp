// Numbers kept as their text; see number_text.h.
#include "source/number_text.h"

#include <charconv>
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

bool spellsInteger(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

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

Json numberReadAs(double value, std::string_view text) {
  // The lexer writes the locale's decimal point into the text it hands on; a JSON number has only ".".
  std::string spelled(text);
  for (char& c : spelled)
    if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
  Json number(value);
  if (number.dump() == spelled) return number;
  return numberKeptAsText(spelled);
}

std::string_view keptNumberText(const Json& value) {
  if (keptSubtype(value) == 0) return {};
  const Json::binary_t& bytes = value.get_binary();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool isNumber(const Json& value) { return value.is_number() || keptSubtype(value) != 0; }

bool isInteger(const Json& value) { return value.is_number_integer() || keptSubtype(value) == kIntegerText; }

double numberValue(const Json& value) {
  if (value.is_number()) return value.get<double>();
  const std::string_view text = keptNumberText(value);
  if (text.empty()) return 0;
  const Json read = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  return read.is_number() ? read.get<double>() : 0;
}

std::optional<std::int64_t> integerValue(const Json& value) {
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
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return read;
}

}  // namespace feedsmith
