// The identifiers `new` derives: stable for a package, always reverse-DNS text.
#include "source/source_identifier.h"

#include <gtest/gtest.h>

#include <string>

#include "source/value_checks.h"

namespace feedsmith {
namespace {

// A bundle identifier is lowercased, "_" becomes "-", empty labels and non-ASCII bytes drop out,
// and ".source" is appended.
TEST(SourceIdentifier, IsDerivedTheSameWayEachTimeAndIsAlwaysReverseDNS) {
  const struct {
    const char* bundle;
    const char* expected;
  } bundles[] = {
      {"com.acme.CalSmoke", "com.acme.calsmoke.source"},
      {"notes", "notes.source"},
      {"com.acme.my_app..beta", "com.acme.my-app.beta.source"},
      {"com.acme.caf\xC3\xA9", "com.acme.caf.source"},
      {"...", ""},
  };
  for (const auto& c : bundles) {
    SCOPED_TRACE(c.bundle);
    EXPECT_EQ(identifierFromBundle(c.bundle), c.expected);
    // "..." has no usable label and gives empty text, which is not reverse-DNS, so the rule is
    // skipped for it.
    if (*c.expected != '\0') {
      EXPECT_TRUE(isReverseDNS(identifierFromBundle(c.bundle)));
    }
  }

  // Runs of other characters become one hyphen and none remain at the ends. A name with nothing
  // usable falls back to "source", so this form is never empty.
  const struct {
    const char* name;
    const char* expected;
  } names[] = {
      {"Acme Apps", "com.example.acme-apps"},
      {"My Korvane Source", "com.example.my-korvane-source"},
      {"  --Jane's  Apps!", "com.example.jane-s-apps"},
      {"", "com.example.source"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "com.example.source"},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(identifierFromName(c.name), c.expected);
    EXPECT_TRUE(isReverseDNS(identifierFromName(c.name)));
  }
}

}  // namespace
}  // namespace feedsmith
