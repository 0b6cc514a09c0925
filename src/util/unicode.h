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

// What a byte of 0x80 or more that starts a well-formed UTF-8 sequence says of it: the sequence's size and the
// range its second byte must be in (the later ones are 0x80 to 0xBF). Size 0 for a byte that starts none.
struct Utf8Lead {
  std::size_t size = 0;
  unsigned low = 0x80, high = 0xBF;
};
Utf8Lead utf8Lead(unsigned char lead);
// The size of the well-formed sequence that starts at `at` (its lead byte 0x80 or more); 0 when it is
// ill-formed or cut short by the end of `text`.
std::size_t utf8SequenceSize(std::string_view text, std::size_t at);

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
