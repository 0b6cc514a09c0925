// utf8proc wrappers; see unicode.h.
#include "util/unicode.h"

#include <utf8proc.h>

namespace feedsmith::unicode {

// A malformed sequence costs one byte at a time, so decoding resumes at the very next byte: the
// cut-short E2 82 gives two U+FFFD, and an ASCII letter after it survives.
std::u32string decode(std::string_view text) {
  std::u32string out;
  // There is at most one scalar per byte, so the loop never reallocates.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {
      out.push_back(U'\uFFFD');
      p += 1;
      left -= 1;
      continue;
    }
    out.push_back(static_cast<char32_t>(c));
    p += n;
    left -= n;
  }
  return out;
}

// Stops at the first malformed sequence, where decode() would substitute and go on; an empty text
// is valid.
bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    if (*p < 0x80) {  // ASCII, most of any text here, needs no decoding
      ++p;
      --left;
      continue;
    }
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

// C0 and C1 could only start overlong forms and F5 and up would pass U+10FFFF, so they keep size
// 0, as do continuation bytes and ASCII.
Utf8Lead utf8Lead(unsigned char lead) {
  Utf8Lead out;
  if (lead >= 0xC2 && lead <= 0xDF) {
    out.size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    out.size = 3;
    if (lead == 0xE0) out.low = 0xA0;   // no overlong forms
    if (lead == 0xED) out.high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    out.size = 4;
    // F0 8F BF BF would spell U+FFFF, which fits in three bytes.
    if (lead == 0xF0) out.low = 0x90;
    if (lead == 0xF4) out.high = 0x8F;  // nothing past U+10FFFF
  }
  return out;
}

// `at` must be less than text.size(): the lead byte is read before any length check.
std::size_t utf8SequenceSize(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const Utf8Lead lead = utf8Lead(byte(at));
  // Once this passes, every index read below lies inside `text`.
  if (lead.size == 0 || text.size() - at < lead.size) return 0;
  if (byte(at + 1) < lead.low || byte(at + 1) > lead.high) return 0;
  for (std::size_t i = 2; i < lead.size; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return lead.size;
}

std::string encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) {
    utf8proc_uint8_t buffer[4];
    utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buffer);
    // A value past U+10FFFF yields no bytes, so U+FFFD (EF BF BD) stands in and the output keeps
    // one character per scalar.
    if (n <= 0) n = utf8proc_encode_char(0xFFFD, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return out;
}

static utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

// Symbols such as "$" (Sc) and unassigned code points fail both this test and isPunctuation().
bool isLetterMarkOrNumber(char32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

bool isPunctuation(char32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO: return true;
    default: return false;
  }
}

// Tab and newline are controls (Cc), so they do not count; U+00A0 does.
bool isSpaceSeparator(char32_t c) { return category(c) == UTF8PROC_CATEGORY_ZS; }

// Returns the index just past the cluster at `start`, which must be a cluster boundary inside `s`.
// The state carries context from pair to pair: of four regional indicators, the first two form one
// flag and the break falls before the third.
static std::size_t graphemeEnd(std::u32string_view s, std::size_t start) {
  utf8proc_int32_t state = 0;
  std::size_t i = start + 1;
  for (; i < s.size(); ++i) {
    if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(s[i - 1]), static_cast<utf8proc_int32_t>(s[i]),
                                         &state))
      break;
  }
  return i;
}

// graphemeEnd() returns at least i + 1, so the walk always advances.
std::size_t graphemeCount(std::u32string_view scalars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < scalars.size(); i = graphemeEnd(scalars, i)) ++count;
  return count;
}

// The result is a view into the caller's storage and must not outlive it.
std::u32string_view firstGrapheme(std::u32string_view scalars) {
  if (scalars.empty()) return {};
  return scalars.substr(0, graphemeEnd(scalars, 0));
}

// Context is ignored, so a capital sigma becomes σ even at a word's end. Malformed bytes come back
// as U+FFFD, so the byte length can change.
std::string toLower(std::string_view text) {
  std::u32string scalars = decode(text);
  for (char32_t& c : scalars) c = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
  return encode(scalars);
}

}  // namespace feedsmith::unicode
