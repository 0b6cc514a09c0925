// Entitlements and usage descriptions gathered from an app and its extensions on disk.
#include "import/permissions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "bundle/application.h"
#include "fixtures/macho_builder.h"
#include "fixtures/plist_builder.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using ::testing::ElementsAre;
using testing::plistDict;
using testing::TestDir;
using ::testing::UnorderedElementsAre;

// Checks what is gathered from an app bundle and its extensions on disk: entitlement keys from the
// signed executables, and usage descriptions from the Info.plist files. Each test writes bundles
// into a fresh test folder, opens the app there, runs a collector on it and compares the names
// that come back. Entitlements are compared in any order and merged by key, while usage
// descriptions are compared in order and repeat for each bundle that has them.
PlistValue text(const char* s) { return PlistValue{std::string(s)}; }

// Writes a bundle folder with an Info.plist and, when given, a signed executable.
void writeBundle(const std::filesystem::path& folder, const std::string& identifier, PlistDictionary info,
                 const std::optional<PlistDictionary>& entitlements) {
  std::filesystem::create_directories(folder);
  // Set after the caller's keys, so these two win over the same keys in `info`, which is a copy.
  // "Main" has to match the file name written below.
  info.set("CFBundleIdentifier", PlistValue{identifier});
  info.set("CFBundleExecutable", text("Main"));
  testing::writeFile(folder / "Info.plist", testing::encodePlist(info, testing::PlistFormat::binary));
  // With no entitlements, Info.plist still names "Main" but no such file is written here.
  if (entitlements) {
    testing::SliceLayout slice;
    slice.signature = testing::signedWith(*entitlements);
    testing::writeFile(folder / "Main", testing::buildThinMachO(slice));
  }
}

// Keeps order and repeats, so callers can check both.
std::vector<std::string> names(const std::vector<Permission>& permissions) {
  std::vector<std::string> out;
  for (const auto& p : permissions) out.push_back(p.name);
  return out;
}

struct EntitlementCase {
  const char* what;
  PlistDictionary app;
  std::vector<PlistDictionary> extensions;
  std::vector<std::string> expected;
};

TEST(CollectEntitlements, IdentityKeysAndTheAppsOwnGetTaskAllowRule) {
  const PlistValue no{false}, yes{true};
  // A false value is dropped only when it is the app's own boolean. In the third case the app has
  // no such key and an extension has false, so the name stays; the text "false" stays as well.
  const EntitlementCase cases[] = {
      {"identity keys dropped, get-task-allow false dropped",
       plistDict({{"application-identifier", text("T.a")},
                  {"com.apple.developer.team-identifier", text("T")},
                  {"get-task-allow", no},
                  {"aps-environment", text("production")}}),
       {},
       {"aps-environment"}},
      {"get-task-allow true kept",
       plistDict({{"application-identifier", text("T.a")}, {"get-task-allow", yes}, {"aps-environment", text("p")}}),
       {},
       {"aps-environment", "get-task-allow"}},
      {"only the app's own value counts",
       plistDict({{"aps-environment", text("p")}}),
       {plistDict({{"get-task-allow", no}})},
       {"aps-environment", "get-task-allow"}},
      {"a non-boolean get-task-allow stays", plistDict({{"get-task-allow", text("false")}}), {}, {"get-task-allow"}},
      {"one entry per key across app and extensions",
       plistDict({{"keychain-access-groups", text("g")}}),
       {plistDict({{"keychain-access-groups", text("g")}, {"com.apple.security.application-groups", text("x")}}),
        plistDict({{"keychain-access-groups", text("g")}})},
       {"keychain-access-groups", "com.apple.security.application-groups"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so extensions of an earlier case are not found in a later one.
    TestDir dir;
    auto app = dir / "A.app";
    writeBundle(app, "com.example.a", {}, c.app);
    for (std::size_t i = 0; i < c.extensions.size(); ++i) {
      writeBundle(app / "PlugIns" / ("E" + std::to_string(i) + ".appex"), "com.example.a.e" + std::to_string(i), {},
                  c.extensions[i]);
    }
    auto application = SLWApplication::open(app);
    ASSERT_TRUE(application);
    std::vector<std::string> got = names(collectEntitlements(*application));
    // Order is free but the count is not: a key held by the app and two extensions must come back
    // once.
    EXPECT_THAT(got, ::testing::UnorderedElementsAreArray(c.expected));
    for (const auto& p : collectEntitlements(*application)) EXPECT_FALSE(p.description);
  }
}

TEST(CollectEntitlements, UnsignedBundlesContributeNothing) {
  TestDir dir;
  writeBundle(dir / "A.app", "com.example.a", {}, std::nullopt);
  // Puts plain text where Info.plist names the executable, so the file exists but holds no
  // signature to read.
  testing::writeFile(dir / "A.app/Main", "not a Mach-O file");
  auto application = SLWApplication::open(dir / "A.app");
  ASSERT_TRUE(application);
  EXPECT_TRUE(collectEntitlements(*application).empty());
}

TEST(CollectPrivacyDescriptions, TextValuesOfUsageKeysAppFirst) {
  TestDir dir;
  auto app = dir / "A.app";
  // Only the first two keys count: the others have a dictionary value, no prefix, a lower-case "u"
  // or a number as value.
  writeBundle(app, "com.example.a",
              plistDict({{"NSCameraUsageDescription", text("Scan.")},
                         {"NFCReaderUsageDescription", text("Tap.")},
                         {"NSLocationTemporaryUsageDescriptionDictionary", PlistValue{plistDict({{"k", text("v")}})}},
                         {"UsageDescription", text("no")},
                         {"NSusageDescription", text("no")},
                         {"NSMicrophoneUsageDescription", PlistValue{std::int64_t{3}}}}),
              std::nullopt);
  // Repeats the app's camera key, in "Extensions" rather than "PlugIns".
  writeBundle(app / "Extensions/W.appex", "com.example.a.w", plistDict({{"NSCameraUsageDescription", text("Widget.")}}),
              std::nullopt);
  auto application = SLWApplication::open(app);
  ASSERT_TRUE(application);
  auto privacy = collectPrivacyDescriptions(*application);
  // Camera comes before NFC as in the plist, where sorting by name would swap them; the
  // extension's camera entry follows as a third, not merged.
  EXPECT_THAT(names(privacy),
              ElementsAre("NSCameraUsageDescription", "NFCReaderUsageDescription", "NSCameraUsageDescription"));
  EXPECT_EQ(privacy[0].description, "Scan.");
  EXPECT_EQ(privacy[2].description, "Widget.");
}

}  // namespace
}  // namespace feedsmith
