// The value node and its document; see value.h.
#include "util/json/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "util/errors.h"

namespace feedsmith::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number whose reading is out of a double's range is too large rather than too small: the
// decimal exponent of its first significant digit decides, being far from 0 either way.
bool overflows(std::string_view text) {
  // Needs a valid, non-empty number token. For "0.001e-400" integerEnd is 1 and the first digit
  // other than 0 is at index 4, so the exponent starts at -(4 - 1) = -3 and ends at -403: too
  // small. "1e999" starts at 0 and ends at 999: too large.
  std::size_t i = text.front() == '-' ? 1 : 0;
  const std::size_t integerEnd = std::min(text.find_first_of(".eE", i), text.size());
  std::size_t end = std::min(text.find_first_of("eE", i), text.size());
  long long exponent = 0;
  bool found = false;
  for (std::size_t at = i; at < end && !found; ++at) {
    if (text[at] == '.' || text[at] == '0') continue;
    found = true;
    exponent = at < integerEnd ? static_cast<long long>(integerEnd - at - 1) : -static_cast<long long>(at - integerEnd);
  }
  if (end < text.size()) {
    ++end;
    const bool negative = text[end] == '-';
    if (text[end] == '+' || text[end] == '-') ++end;
    long long written = 0;
    // Stopping once the value reaches a million keeps a written exponent of any length from
    // overflowing long long.
    for (; end < text.size() && written < 1000000; ++end) written = written * 10 + (text[end] - '0');
    exponent += negative ? -written : written;
  }
  return exponent > 0;
}

}  // namespace

std::uint32_t Value::checkedSize(std::size_t size) {
  // The node keeps its length in 32 bits, so a larger size is refused here rather than cut down by
  // the cast.
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw FormatError("A JSON value holds more than " + std::to_string(std::numeric_limits<std::uint32_t>::max()) +
                      " bytes or elements.");
  return static_cast<std::uint32_t>(size);
}

Value Value::numberIn(std::string_view text) {
  // Goes by spelling, not by value: "1.0" and "1e3" are not integers here, and integerValue()
  // returns nothing for them.
  const bool integer = text.find_first_of(".eE") == std::string_view::npos;
  return Value(Kind::number, text.data(), checkedSize(text.size()), integer ? 1 : 0);
}

double Value::numberValue() const {
  if (kind_ != Kind::number) return 0;
  const std::string_view written = text();
  double value = 0;
  const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), value);
  // from_chars gives the same error in both directions and leaves value untouched, so the text has
  // to tell infinity from zero; "-1e-999" becomes -0.0.
  if (error == std::errc::result_out_of_range) {
    const bool negative = written.front() == '-';
    if (overflows(written)) return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
  }
  return error == std::errc() ? value : 0;
}

std::optional<std::int64_t> Value::integerValue() const {
  if (!isInteger()) return std::nullopt;
  const std::string_view written = text();
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), value);
  // 9223372036854775808, one past the largest int64_t, ends here as nothing rather than as a
  // clipped value.
  if (error != std::errc() || end != written.data() + written.size()) return std::nullopt;
  return value;
}

const Value* Value::find(std::string_view key) const {
  // Linear in the number of members; the result points into the object's own storage, not at a
  // copy.
  for (const Member& member : members())
    if (member.key() == key) return &member.value;
  return nullptr;
}

bool isNumberText(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  // A leading 0 stands alone: in "01" the scan stops at index 1 and the last check fails.
  if (i < text.size() && text[i] == '0') ++i;
  else if (!digits()) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == text.size();
}

}  // namespace feedsmith::json
