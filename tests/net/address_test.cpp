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

}  // namespace
}  // namespace feedsmith
