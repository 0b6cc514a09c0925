// Reading web addresses; see address.h.
#include "net/address.h"

#include <curl/curl.h>

#include <cstddef>
#include <memory>

#include "util/percent_encoding.h"

namespace feedsmith {

bool isWebAddress(std::string_view text) {
  auto startsWith = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

std::string lastPathSegment(const std::string& address) {
  struct UrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return "";
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_PATH, &raw, 0) != CURLUE_OK || raw == nullptr) return "";
  std::string path = raw;
  curl_free(raw);
  // Query and fragment are already apart from the path here.
  std::size_t slash = path.rfind('/');
  return percentDecode(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace feedsmith
