// Provisioning profiles: the team name out of CMS signed data, and "no profile" for anything unreadable.
#include "formats/signature/provisioning_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixtures/profile_builder.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using testing::CmsEncoding;
using testing::PlistFormat;

// The length comes from size() and not from a terminator, so zero bytes inside a DER or binary
// plist profile reach the parser.
Bytes bytesOf(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

TEST(ProvisioningProfile, ReadsTheTeamNameFromEveryEncoding) {
  struct Case {
    const char* what;
    std::string profile;
  };
  const Case cases[] = {
      {"DER, XML content", testing::provisioningProfile(testing::profileContent("Example Team"))},
      {"BER with indefinite lengths, as Apple writes",
       testing::provisioningProfile(testing::profileContent("Example Team"), PlistFormat::xml,
                                    CmsEncoding::berStreamed)},
      {"binary plist content",
       testing::provisioningProfile(testing::profileContent("Example Team"), PlistFormat::binary)},
  };
  // 0x30 is the SEQUENCE tag and 0x80 the indefinite length form, so this proves that the second
  // profile really is streamed BER. Without it, a builder that wrote DER here would leave the case
  // repeating the first one.
  ASSERT_EQ(cases[1].profile.substr(0, 2), "\x30\x80");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ProvisioningProfile> profile = parseProvisioningProfile(bytesOf(c.profile));
    // The optional must be full before the next line dereferences it, hence ASSERT, which leaves
    // the test at the first encoding that fails.
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->teamName, "Example Team");
  }
  // Used unchanged, spaces and non-ASCII letters included.
  EXPECT_EQ(parseProvisioningProfile(
                bytesOf(testing::provisioningProfile(testing::profileContent(" Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
                                                                             "ez "))))
                ->teamName,
            " Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
            "ez ");
}

TEST(ProvisioningProfile, AnythingUnreadableIsNoProfile) {
  PlistDictionary withoutTeam = testing::profileContent("x");
  PlistDictionary numericTeam = testing::profileContent("x");
  numericTeam.set("TeamName", PlistValue{std::int64_t{42}});
  PlistDictionary cleaned;
  // Copies each entry but TeamName, so the profile differs from a readable one by that key alone.
  for (const auto& [key, value] : withoutTeam.entries())
    if (key != "TeamName") cleaned.set(key, value);
  // The readable starting point for the damaged variants: its first half, a copy with another
  // first byte, and the whole with 5 MiB of zeros behind it. In that last one the profile at the
  // front is intact, so only the excess can cause the refusal.
  const std::string good = testing::provisioningProfile(testing::profileContent("Example Team"));
  std::string wrongTag = good;
  wrongTag[0] = '\x31';  // a SET where the ContentInfo SEQUENCE belongs

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "definitely not DER"},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"first byte changed", wrongTag},
      {"no TeamName", testing::provisioningProfile(cleaned)},
      {"TeamName is not text", testing::provisioningProfile(numericTeam)},
      {"content is not a property list", testing::signedCms("just some text")},
      {"content is a damaged property list", testing::signedCms("<plist><dict><key>TeamName</key>")},
      {"content is an array", testing::signedCms(testing::encodePlist(
                                  testing::plistArray({PlistValue{std::string("TeamName")}}), PlistFormat::xml))},
      {"content detached", testing::detachedCms(testing::encodePlist(testing::profileContent("T"), PlistFormat::xml))},
      {"larger than any real profile", good + std::string(5 * 1024 * 1024, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // EXPECT lets the remaining inputs run after a failure. An exception from the parser fails the
    // test too, because refusal has to arrive as an empty optional.
    EXPECT_FALSE(parseProvisioningProfile(bytesOf(c.bytes)));
  }
}

TEST(ProvisioningProfile, ReadsFromDiskAndTreatsAMissingFileAsNoProfile) {
  testing::TestDir dir;
  testing::writeFile(dir / "embedded.mobileprovision",
                     testing::provisioningProfile(testing::profileContent("Example Team")));
  EXPECT_EQ(readProvisioningProfile(dir / "embedded.mobileprovision")->teamName, "Example Team");
  EXPECT_FALSE(readProvisioningProfile(dir / "missing.mobileprovision"));
  // The directory exists, unlike the path above, but cannot be read as a file, and that too must
  // give an empty optional.
  EXPECT_FALSE(readProvisioningProfile(dir.path()));
}

}  // namespace
}  // namespace feedsmith
