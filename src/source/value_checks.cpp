// The value rules; see value_checks.h.
//
// Every text is judged exactly as written: colours, dates and addresses are
// stored unchanged, never re-formatted, so a value with quotes or spaces around
// it is what the source would hold, and is judged so.
#include "source/value_checks.h"

#include <uriparser/Uri.h>

#include <cstddef>

#include "source/release_date.h"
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

}  // namespace feedsmith
