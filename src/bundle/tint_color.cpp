// The tint-colour check and the hexadecimal form of a colour.
//
// The check is deliberately loose: after trimming what is not a letter, mark or
// digit from both ends, only the first character and the number of characters
// decide. "Characters" are user-perceived ones (grapheme clusters), so a digit
// followed by a combining accent is one character, and not a hexadecimal digit.
#include "bundle/tint_color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/unicode.h"

namespace feedsmith {

namespace {

bool isHexDigit(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

int componentByte(double value) {
  // std::round rounds halves away from zero: 0.5 * 255 = 127.5 gives 128.
  return static_cast<int>(std::round(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

bool isValidHexColor(std::string_view text) {
  std::u32string scalars = unicode::decode(text);
  std::size_t begin = 0, end = scalars.size();
  while (begin < end && !unicode::isLetterMarkOrNumber(scalars[begin])) ++begin;
  while (end > begin && !unicode::isLetterMarkOrNumber(scalars[end - 1])) --end;
  std::u32string_view trimmed = std::u32string_view(scalars).substr(begin, end - begin);
  if (trimmed.empty()) return false;

  std::u32string_view first = unicode::firstGrapheme(trimmed);
  if (first.size() != 1 || !isHexDigit(first[0])) return false;

  std::size_t count = unicode::graphemeCount(trimmed);
  return count == 3 || count == 6 || count == 8;
}

std::string hexStringForColor(const Color& color) {
  // A colour that cannot be expressed in device RGB gets the fixed fallback.
  if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue)) return "0000FF";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", componentByte(color.red), componentByte(color.green),
                componentByte(color.blue));
  return buffer;
}

}  // namespace feedsmith
