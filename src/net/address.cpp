// Reading web addresses; see address.h.
#include "net/address.h"

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

#include "util/percent_encoding.h"

namespace feedsmith {

// Both functions here work on the text alone and keep no state: one compares leading characters,
// the other has libcurl split the address.
bool isWebAddress(std::string_view text) {
  auto startsWith = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = text[i];
      // Only the text is folded, so the prefixes must be given in lower case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

bool isWebAddressWithHost(std::string_view text) {
  if (!isWebAddress(text)) return false;
  std::string_view rest = text.substr(text.find("//") + 2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host.front() != ':';
}

std::string lastPathSegment(const std::string& address) {
  struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  // With no flags set, an address without a scheme is refused and gives an empty result.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return "";
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_PATH, &raw, 0) != CURLUE_OK || raw == nullptr) return "";
  std::string path = raw;
  curl_free(raw);
  // Query and fragment are already apart from the path here.
  std::size_t slash = path.rfind('/');
  // Cutting before decoding keeps an encoded slash inside its segment: "/x/a%2Fb" gives "a/b", not
  // "b".
  return percentDecode(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string originOf(const std::string& address) {
  if (!isWebAddressWithHost(address)) return "";
  struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return "";
  const auto part = [&](CURLUPart which, unsigned flags) {
    char* raw = nullptr;
    if (curl_url_get(url.get(), which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::string();
    std::string text = raw;
    curl_free(raw);
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string scheme = part(CURLUPART_SCHEME, 0), host = part(CURLUPART_HOST, 0),
                    port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (scheme.empty() || host.empty() || port.empty()) return "";
  return scheme + "://" + host + ":" + port;
}

namespace {

// Where the user information of `address` lies, "alice:s3cret" without its "@":
// between "://" and the last "@" before the path, query or fragment. Read by
// hand rather than by libcurl, which would give back a normalised address.
struct UserInformation {
  std::size_t at = 0, size = 0;
  bool found = false;
};

UserInformation userInformation(std::string_view address) {
  std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  std::size_t start = scheme + 3;
  std::size_t authorityEnd = address.find_first_of("/?#", start);
  if (authorityEnd == std::string_view::npos) authorityEnd = address.size();
  std::string_view authority = address.substr(start, authorityEnd - start);
  std::size_t sign = authority.rfind('@');
  if (sign == std::string_view::npos) return {};
  return {start, sign, true};
}

}  // namespace

std::string shownAddress(std::string_view address) {
  UserInformation user = userInformation(address);
  if (!user.found) return std::string(address);
  std::string_view information = address.substr(user.at, user.size);
  std::size_t colon = information.find(':');
  if (colon == std::string_view::npos) return std::string(address);
  std::string shown(address.substr(0, user.at + colon + 1));
  shown += "****";
  shown += address.substr(user.at + user.size);
  return shown;
}

std::string withoutCredentials(std::string_view address) {
  UserInformation user = userInformation(address);
  if (!user.found) return std::string(address);
  std::string plain(address.substr(0, user.at));
  plain += address.substr(user.at + user.size + 1);
  return plain;
}

bool hasCredentials(std::string_view address) { return userInformation(address).found; }

}  // namespace feedsmith
