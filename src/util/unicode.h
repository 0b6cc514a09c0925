// Unicode helpers on top of utf8proc: decoding, general categories, grapheme
// clusters and case mapping. They know nothing about sources or apps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feedsmith::unicode {

// The scalars of a UTF-8 text; each invalid byte becomes U+FFFD.
std::u32string decode(std::string_view text);
std::string encode(std::u32string_view scalars);
// Whether `text` is well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view text);

// General-category tests (L*, M*, N*, P*, Zs).
bool isLetterMarkOrNumber(char32_t c);
bool isPunctuation(char32_t c);
bool isSpaceSeparator(char32_t c);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::u32string_view scalars);
// The scalars of the first grapheme cluster (empty for an empty text).
std::u32string_view firstGrapheme(std::u32string_view scalars);

// Simple lower-case mapping, scalar by scalar.
std::string toLower(std::string_view text);

}  // namespace feedsmith::unicode
