// The value rules; see value_checks.h.
//
// Every text is judged exactly as written: colours, dates and addresses are
// stored unchanged, never re-formatted, so a value with quotes or spaces around
// it is what the source would hold, and is judged so. The category check alone
// rewrites: a documented category in another letter case becomes its
// documented spelling.
#include "source/value_checks.h"

#include <uriparser/Uri.h>

#include <cstddef>

#include "source/release_date.h"
#include "util/edit_distance.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equalsIgnoringCase(const char* first, const char* afterLast, std::string_view word) {
  if (first == nullptr || static_cast<std::size_t>(afterLast - first) != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = first[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

std::string asciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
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

Judgement judgeAddress(std::string_view text) {
  if (text.empty()) return {Verdict::error, {}};
  UriUriA uri;
  const char* errorPosition = nullptr;
  if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition) != URI_SUCCESS)
    return {Verdict::error, {}};
  const bool https = equalsIgnoringCase(uri.scheme.first, uri.scheme.afterLast, "https");
  const bool http = equalsIgnoringCase(uri.scheme.first, uri.scheme.afterLast, "http");
  // A client cannot resolve an address against anything: it needs the host ("https:///a.ipa" has none).
  const bool host = uri.hostText.first != nullptr && uri.hostText.afterLast != uri.hostText.first;
  const std::string_view hostText =
      host ? std::string_view(uri.hostText.first, static_cast<std::size_t>(uri.hostText.afterLast - uri.hostText.first))
           : std::string_view();
  uriFreeUriMembersA(&uri);
  if (!(https || http) || !host) return {Verdict::error, {}};
  // This machine's own server, for trying a source out: nothing crosses a network.
  const bool loopback = hostText == "localhost" || hostText == "::1" || hostText.starts_with("127.");
  if (http && !loopback) return {Verdict::warning, kPlainHttpReason};
  return {};
}

Judgement judgeTintColor(std::string_view text) {
  std::string_view digits = text.starts_with('#') ? text.substr(1) : text;
  for (char c : digits)
    if (!isHexDigit(c)) return {Verdict::error, {}};
  if (digits.size() == 6) return {};
  if (digits.size() == 3 || digits.size() == 8) return {Verdict::warning, kShortTintReason};
  return {Verdict::error, {}};
}

Judgement judgeReleaseDate(std::string_view text) {
  Outcome<ReleaseDateReading> reading = readReleaseDate(text);
  if (!reading.ok()) return {Verdict::error, {}};
  if (reading.value().zoneless) return {Verdict::warning, kZonelessDateReason};
  return {};
}

std::string checkURL(std::string_view text) {
  if (judgeAddress(text).verdict == Verdict::error) throw ValidationError(kAbsoluteAddressNeed);
  return std::string(text);
}

std::string checkTintColor(std::string_view text) {
  if (judgeTintColor(text).verdict == Verdict::error) throw ValidationError(kInvalidTintColorMessage);
  return std::string(text);
}

std::string checkReleaseDate(std::string_view text) {
  if (judgeReleaseDate(text).verdict == Verdict::error) throw ValidationError(kInvalidReleaseDateMessage);
  return std::string(text);
}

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
