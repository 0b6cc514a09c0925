// The listing: one rule finds an app and a version, for update and verify alike.
#include "source/listing.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"
#include "fixtures/source_text.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/parser.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

using testing::Json;
using testing::readFile;
using testing::runFeedsmith;
using testing::TestDir;

// The reported case: 2.1 is listed without a build and with build 45, both stale. update must refresh the
// entry verify checks (the one with the package's build), so that verify passes afterwards.
TEST(ListingTest, UpdateRefreshesTheEntryThatVerifyChecks) {
  TestDir dir;
  testing::writeExampleIpa(dir / "Notes.ipa");
  // A freshly made source describes the package correctly, which gives a sound version entry to
  // spoil below.
  ASSERT_EQ(runFeedsmith({"new", "--ipa", "Notes.ipa", "-o", "source.json"}, dir.path()).status, 0);
  Json document = Json::parse(readFile(dir / "source.json"));
  Json& versions = document["apps"][0]["versions"];
  Json stale = versions[0];
  stale.erase("buildVersion");
  stale["size"] = 1;
  // 64 digits is the length of a SHA-256 in hex, so the entry is well formed and wrong in its
  // value alone.
  stale["sha256"] = std::string(64, '0');
  Json withBuild = stale;
  withBuild["buildVersion"] = "45";
  withBuild["localizedDescription"] = "The entry of build 45.";
  // The entry without a build comes first, so a lookup that stopped at the first matching version
  // would pick the wrong one.
  versions = Json::array({stale, withBuild});
  testing::writeFile(dir / "source.json", document.dump(2));

  const std::vector<std::string> verify = {"verify", "source.json", "--ipa", "Notes.ipa", "--format", "json"};
  testing::RunResult before = runFeedsmith(verify, dir.path());
  ASSERT_EQ(before.status, 1);
  // The path names position 1, which shows that verify compares the package with the entry of
  // build 45 and not with the first 2.1.
  EXPECT_NE(before.out.find("/apps/0/versions/1/size"), std::string::npos) << before.out;

  testing::RunResult update = runFeedsmith({"update", "source.json", "--ipa", "Notes.ipa"}, dir.path());
  ASSERT_EQ(update.status, 0) << update.err;
  testing::RunResult after = runFeedsmith(verify, dir.path());
  EXPECT_EQ(after.status, 0) << after.out;

  const Json updated = Json::parse(readFile(dir / "source.json"));
  const Json& listed = updated["apps"][0]["versions"];
  ASSERT_EQ(listed.size(), 2u);
  // Still the spoiled size, so update left this entry alone.
  EXPECT_EQ(listed[0]["size"], 1) << "the entry without a build is another entry now";
  EXPECT_NE(listed[1]["size"], 1);
  // The refresh replaces the size but keeps the text that the entry already had.
  EXPECT_EQ(listed[1]["localizedDescription"], "The entry of build 45.");
}

TEST(ListingTest, AVersionIsItsBuildElseTheFirstEntryWithoutABuild) {
  // The found position counts from 0 over all elements of the array, including those that are no
  // entries: in [3, null, {"version": "2.1"}] the match is at 2. An empty optional means that
  // nothing matches.
  const struct {
    const char* name;
    const char* versions;
    const char* version;
    const char* build;
    std::optional<std::size_t> found;
  } cases[] = {
      {"the same build, wherever it stands", R"([{"version": "2.1"}, {"version": "2.1", "buildVersion": "45"}])", "2.1",
       "45", 1},
      {"no entry of that build: the first without one",
       R"([{"version": "2.1", "buildVersion": "44"}, {"version": "2.1"}, {"version": "2.1", "buildVersion": null}])",
       "2.1", "45", 1},
      {"another build is another release", R"([{"version": "2.1", "buildVersion": "44"}])", "2.1", "45", {}},
      {"another version", R"([{"version": "2.0"}, {"version": "2.10", "buildVersion": "45"}])", "2.1", "45", {}},
      {"a package without a build matches an entry without one",
       R"([{"version": "2.1", "buildVersion": "45"}, {"version": "2.1"}])", "2.1", "", 1},
      {"entries that are not objects are passed over", R"([3, null, {"version": "2.1"}])", "2.1", "45", 2},
      {"no versions", R"({})", "2.1", "45", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Document versions = json::parse(c.versions);
    // Both modes must agree on these lists. Elements that are not objects and a null
    // "buildVersion" therefore do not count as damage; the latter reads as an entry without a
    // build.
    for (Damaged damaged : {Damaged::fails, Damaged::skipped})
      EXPECT_EQ(findVersion(versions.root(), c.version, c.build, "com.example.notes", damaged), c.found);
  }
}

TEST(ListingTest, ADamagedMemberFailsAnEditAndIsPassedOverByVerify) {
  const json::Document apps = json::parse(
      R"([{"bundleIdentifier": ["com.example.notes"]}, {"name": "Notes"}, {"bundleIdentifier": "com.example.notes"}])");
  // The first app's identifier is an array that contains the right text, which is no match, and
  // the second has none, so the third is found.
  EXPECT_EQ(findApp(apps.root(), "com.example.notes", Damaged::skipped), 2u);
  // The damaged first app is not treated as having an empty identifier, otherwise the answer would
  // be 0.
  EXPECT_EQ(findApp(apps.root(), "", Damaged::skipped), 1u) << "an app without an identifier matches the empty one";
  try {
    findApp(apps.root(), "com.example.notes", Damaged::fails);
    ADD_FAILURE() << "found";
  } catch (const DocumentError& error) {
    // Messages count apps from 1, so the element at index 0 is called app 1.
    EXPECT_STREQ(error.what(), R"(The "bundleIdentifier" of app 1 in the source's "apps" is an array, not a string.)");
  }

  // An edit reads every entry's build, so a damaged one is named even where the version differs.
  const json::Document versions = json::parse(R"([{"version": "1.0", "buildVersion": 7}, {"version": "2.1"}])");
  // No entry has build 45, so the fallback applies and the 2.1 without a build is taken, at
  // position 1.
  EXPECT_EQ(findVersion(versions.root(), "2.1", "45", "com.example.notes", Damaged::skipped), 1u);
  try {
    findVersion(versions.root(), "2.1", "45", "com.example.notes", Damaged::fails);
    ADD_FAILURE() << "found";
  } catch (const DocumentError& error) {
    EXPECT_STREQ(error.what(),
                 "The \"buildVersion\" of version 1 of the app \"com.example.notes\" in the source is a number, "
                 "not a string.");
  }
}

TEST(ListingTest, RequiredTextReadsTextsAndNamesTheMemberThatIsNot) {
  const json::Document object =
      json::parse(R"({"s": "text", "e": "", "n": null, "i": 3, "a": [], "o": {}, "b": false})");
  // A missing member, or a value that is not an object at all, reads as empty text. The error is
  // kept for a member that is there with another type, and null is among those, as the table below
  // shows.
  EXPECT_EQ(requiredText(object.root(), "s"), "text");
  EXPECT_EQ(requiredText(object.root(), "e"), "");
  EXPECT_EQ(requiredText(object.root(), "missing"), "");
  // An array that contains "s" has no member of that name; elements are not mistaken for keys.
  EXPECT_EQ(requiredText(json::parse(R"(["s"])").root(), "s"), "");
  EXPECT_EQ(requiredText(json::parse(R"("s")").root(), "s"), "");
  EXPECT_EQ(requiredText(json::Value(), "s"), "");

  struct Case {
    const char* key;
    const char* message;
  } cases[] = {
      {"n", R"(The "n" member is null, not a string.)"},      {"i", R"(The "i" member is a number, not a string.)"},
      {"a", R"(The "a" member is an array, not a string.)"},  {"o", R"(The "o" member is an object, not a string.)"},
      {"b", R"(The "b" member is a boolean, not a string.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    try {
      requiredText(object.root(), c.key);
      ADD_FAILURE() << "read";
    } catch (const DocumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Each pair is older first; the comparison must say so both ways round.
TEST(ListingTest, VersionsCompareAsPublishersNumberThem) {
  // Number parts compare by value, so 1.10 follows 1.9. A suffix such as b1 or beta 1 comes before
  // the plain version, and alpha before Beta whatever the case. A text without a number, or an
  // empty one, is older than any of the numbers it is paired with. The 20-digit pair is too large
  // for 64 bits, so a comparison through a machine integer would fail it.
  const struct {
    const char* older;
    const char* newer;
  } ordered[] = {
      {"1.9", "1.10"},           {"0.19.0", "0.23.0"},
      {"2.0b1", "2.0"},          {"2.0", "2.0.1"},
      {"2.0b1", "2.0b2"},        {"2.0 beta 1", "2.0"},
      {"2.0-alpha", "2.0-Beta"}, {"2.0.0b1", "2.0"},
      {"v2.2.5", "2.2.6"},       {"2.2.6", "V2.3"},
      {"latest", "0.1"},         {"", "0"},
      {"1.0", "1.0.0.1"},        {"99999999999999999999", "100000000000000000000"},
  };
  for (const auto& c : ordered) {
    SCOPED_TRACE(std::string(c.older) + " before " + c.newer);
    EXPECT_TRUE(compareVersions(c.older, c.newer) < 0);
    EXPECT_TRUE(compareVersions(c.newer, c.older) > 0);
  }

  // What must not matter: trailing zero parts, a leading v, leading zeros within a part, letter
  // case, and whether parts are separated by a dot, a dash or an underscore.
  const struct {
    const char* a;
    const char* b;
  } equal[] = {
      {"1.0", "1.0.0"}, {"v2.2.6", "2.2.6"}, {"1.02", "1.2"}, {"2.0B1", "2.0b1"}, {"1_0-0", "1.0.0"}, {"beta", "BETA"},
  };
  for (const auto& c : equal) {
    SCOPED_TRACE(std::string(c.a) + " equals " + c.b);
    EXPECT_TRUE(compareVersions(c.a, c.b) == 0);
    // Checked both ways round, since a comparison could treat its two sides differently.
    EXPECT_TRUE(compareVersions(c.b, c.a) == 0);
  }

  // Equal versions are ordered by build, the same way; a version decides before any build.
  EXPECT_TRUE(compareReleases("2.1", "45", "2.1", "46") < 0);
  // 2.1 and 2.1.0 are equal, so the build decides, and 9 comes before 10 because builds compare as
  // numbers too.
  EXPECT_TRUE(compareReleases("2.1", "9", "2.1.0", "10") < 0);
  EXPECT_TRUE(compareReleases("2.1", "", "2.1", "45") < 0) << "an entry without a build is the earlier";
  EXPECT_TRUE(compareReleases("2.1", "45", "2.1", "45") == 0);
  // The far higher build does not help an older version.
  EXPECT_TRUE(compareReleases("2.0", "900", "2.1", "1") < 0);
}

TEST(ListingTest, ANewEntryGoesWhereItsVersionFallsBeforeAnyItEquals) {
  // Positions 2 and 3 are not usable entries, one being a plain text and the other having a number
  // as its version. They are passed over in the comparison but still count as positions.
  const char* const listed =
      R"([{"version": "0.23.0", "buildVersion": "423"}, {"version": "0.20.0"}, "not an entry",
          {"version": 3}, {"version": "0.19.0", "buildVersion": "419"}, {"version": "0.18"}])";
  // The new entry goes before the first listed one that is not newer. Version 0.23.0 with build
  // 422 is older than the listed 423, so it goes to 1. Version 0.19.0 with build 419 passes
  // 0.23.0, 0.20.0 and the two unusable elements, then stops at its equal, at 4. Version 0.1 is
  // older than all the entries and lands at 6, the end of the list.
  const struct {
    const char* version;
    const char* build;
    std::size_t position;
  } cases[] = {
      {"0.24.0", "424", 0}, {"0.23.0", "424", 0}, {"0.23.0", "423", 0}, {"0.23.0", "422", 1}, {"0.21", "1", 1},
      {"0.19.0", "419", 4}, {"0.19.0", "420", 4}, {"0.19", "418", 5},   {"0.1", "1", 6},
  };
  const json::Document versions = json::parse(listed);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " (" + c.build + ")");
    EXPECT_EQ(newestFirstPosition(versions.root(), c.version, c.build), c.position);
  }
  // An empty list gives 0, which is a valid place to insert.
  EXPECT_EQ(newestFirstPosition(json::parse("[]").root(), "1.0", "1"), 0u);
}

}  // namespace
}  // namespace feedsmith
