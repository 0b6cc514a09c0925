// Addresses with user information: how they are shown and written.
#include "net/address.h"

#include <gtest/gtest.h>

#include <string>

namespace feedsmith {
namespace {

TEST(AddressCredentials, AreMaskedWhenShownAndLeftOutWhenWritten) {
  const struct {
    const char* address;
    const char* shown;
    const char* written;
  } cases[] = {
      {"http://alice:s3cret@host/App.ipa", "http://alice:****@host/App.ipa", "http://host/App.ipa"},
      {"HTTPS://alice:s3cret@host:8443/a/App.ipa?x=1#f", "HTTPS://alice:****@host:8443/a/App.ipa?x=1#f",
       "HTTPS://host:8443/a/App.ipa?x=1#f"},
      // A password may hold "@" and ":" itself; the host begins after the last "@".
      {"https://alice:p@ss:w@host/App.ipa", "https://alice:****@host/App.ipa", "https://host/App.ipa"},
      {"https://token@host/App.ipa", "https://token@host/App.ipa", "https://host/App.ipa"},
      {"https://:pw@host", "https://:****@host", "https://host"},
      // An "@" past the host is part of the path or query, not user information.
      {"https://host/a@b/App.ipa?to=x@y", "https://host/a@b/App.ipa?to=x@y", "https://host/a@b/App.ipa?to=x@y"},
      {"https://host/App.ipa", "https://host/App.ipa", "https://host/App.ipa"},
      {"not an address @ all", "not an address @ all", "not an address @ all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(shownAddress(c.address), c.shown);
    EXPECT_EQ(withoutCredentials(c.address), c.written);
    EXPECT_EQ(hasCredentials(c.address), std::string(c.address) != c.written);
  }
}

TEST(AddressOrigin, IsSchemeHostAndPortWhateverTheirSpelling) {
  const struct {
    std::string address, origin;
  } cases[] = {
      {"https://api.github.com/repos/a/b", "https://api.github.com:443"},
      {"HTTPS://API.GitHub.com:443/x", "https://api.github.com:443"},
      {"http://alice:pw@127.0.0.1:8080/x?y#z", "http://127.0.0.1:8080"},
      {"http://127.0.0.1/", "http://127.0.0.1:80"},
      {"ftp://host/x", ""},
      {"/local/path", ""},
      {"https://", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(originOf(c.address), c.origin) << c.address;
}

}  // namespace
}  // namespace feedsmith
