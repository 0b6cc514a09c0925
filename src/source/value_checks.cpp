// What a valid address, tint colour, release date and app category are in a
// source, and the checks that option values pass while the command line is read.
//
// Each check but the category's returns the text exactly as typed: colours, dates and addresses are
// stored unchanged, never re-formatted. A refusal is a ValidationError whose
// message the command line quotes after the refused text and the option.
//
// The colour check is deliberately loose: after trimming what is not a letter,
// mark or digit from both ends, only the first character and the number of
// characters decide. "Characters" are user-perceived ones (grapheme clusters),
// so a digit followed by a combining accent is one character, and not a
// hexadecimal digit.
#include "source/value_checks.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "source/release_date.h"
#include "util/errors.h"
#include "util/unicode.h"

namespace feedsmith {

namespace {

bool isHexDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }

std::string asciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// Single-letter insertions, deletions and substitutions that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

bool isValidURLReference(std::string_view text) {
  // uriparser reads the empty text as an empty relative reference; an empty address is no address.
  if (text.empty()) return false;
  UriUriA uri;
  const char* errorPosition = nullptr;
  int rc = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition);
  if (rc != URI_SUCCESS) return false;  // the parser has released what it allocated
  uriFreeUriMembersA(&uri);
  return true;
}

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

std::string checkURL(std::string_view text) {
  if (!isValidURLReference(text)) throw ValidationError(kInvalidURLMessage);
  return std::string(text);
}

std::string checkTintColor(std::string_view text) {
  if (!isValidHexColor(text)) throw ValidationError(kInvalidTintColorMessage);
  return std::string(text);
}

std::string checkReleaseDate(std::string_view text) { return validateReleaseDate(text); }

bool isReverseDNS(std::string_view text) {
  std::size_t labels = 0;
  std::size_t length = 0;  // of the label being read
  for (char c : text) {
    if (c == '.') {
      if (length == 0) return false;
      ++labels;
      length = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
      ++length;
    } else {
      return false;
    }
  }
  return length > 0 && labels >= 1;
}

std::string checkIdentifier(std::string_view text) {
  if (!isReverseDNS(text)) throw ValidationError(kInvalidIdentifierMessage);
  return std::string(text);
}

std::optional<std::string_view> knownCategory(std::string_view text) {
  const std::string lowered = asciiLower(text);
  for (std::string_view category : kAppCategories)
    if (lowered == category) return category;
  return std::nullopt;
}

std::string_view nearestCategory(std::string_view text) {
  const std::string lowered = asciiLower(text);
  if (!lowered.empty())
    for (std::string_view category : kAppCategories)
      if (category.starts_with(lowered) || std::string_view(lowered).starts_with(category)) return category;
  std::string_view nearest = kAppCategories.front();
  std::size_t fewest = editDistance(lowered, nearest);
  for (std::string_view category : kAppCategories) {
    const std::size_t edits = editDistance(lowered, category);
    if (edits < fewest) {
      fewest = edits;
      nearest = category;
    }
  }
  return nearest;
}

std::string checkCategory(std::string_view text) {
  if (std::optional<std::string_view> known = knownCategory(text)) return std::string(*known);
  return std::string(text);
}

}  // namespace feedsmith
