// See percent_encoding.h.
#include "util/percent_encoding.h"

#include <cstddef>

namespace feedsmith {

namespace {

// RFC 3986 pchar without "%": unreserved, sub-delims, ":" and "@".
bool isSegmentCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string encode(std::string_view text, bool keepSlash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Taken as unsigned: a negative char would index kHex out of bounds. Byte 0xC3 gives digits 12
  // and 3, so "%C3".
  for (unsigned char c : text) {
    // Text that is already encoded gets encoded again: "%20" becomes "%2520".
    if (isSegmentCharacter(c) || (keepSlash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

std::string percentEncodePath(std::string_view text) { return encode(text, true); }
std::string percentEncodeSegment(std::string_view text) { return encode(text, false); }

std::string percentDecode(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Not 0, which is the value of a valid digit.
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length is tested before the digits are read, so a cut-off "%4" at the end is copied
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2])));
      // With the loop's own step this passes all three characters. The decoded byte is not
      // examined again, so "%2541" yields "%41", not "A".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// native() hands over the stored bytes without conversion, so names that are not UTF-8 survive.
std::string renderPath(const std::filesystem::path& absolutePath) { return percentEncodePath(absolutePath.native()); }

}  // namespace feedsmith
