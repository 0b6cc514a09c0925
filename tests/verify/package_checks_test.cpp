// Verify against packages: a source written from a package agrees with it,
// and each way a source can disagree with its package is one finding.
#include "verify/package_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "fixtures/example_app.h"
#include "fixtures/source_text.h"
#include "import/import_app.h"
#include "import/import_support.h"
#include "source/document.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

using testing::Json;
using testing::TestDir;

// The source `new --ipa` writes for the package, with the given download address.
Json sourceFor(const std::filesystem::path& ipa) {
  // The app goes through the program's own import and source encoder and comes back as an editable
  // tree, so the tests below alter what the program would write, not a handmade document.
  AppOptions options;
  options.versionDownloadURL = "https://acme.example/Notes.ipa";
  Source source;
  source.name = "Acme";
  // importApp returns a pair; its first half is the app entry that goes into the source.
  source.apps.push_back(importApp(options, ipa).first);
  return testing::asTree(encodedDocument(source).root());
}

// Assigning through a JSON pointer creates an object member that is missing, so this adds as well
// as changes. The NSMicrophoneUsageDescription case below relies on the adding.
void set(Json& document, const std::string& pointer, Json value) { document[Json::json_pointer(pointer)] = value; }
// The parent is looked up with at(), which throws when the path to it does not exist. The last
// token is then erased as an object key, so this does not work for array elements, and a key that
// is absent is passed over without an error.
void remove(Json& document, const std::string& pointer) {
  Json::json_pointer at(pointer);
  document.at(at.parent_pointer()).erase(at.back());
}

// GoogleTest builds a new fixture object for each test, so the tests share no folder, package or
// source. The source starts out matching the package; tests copy it, or the app inside it, before
// making changes.
class VerifyPackage : public ::testing::Test {
 protected:
  TestDir dir;
  // Built from dir, so it must be declared after it: members are initialized in declaration order
  // and destroyed in reverse.
  testing::PrivateTemporaryFolder tmp{dir};
  std::filesystem::path ipa = dir / "Notes.ipa";
  Json source;

  void SetUp() override {
    testing::writeExampleIpa(ipa);
    // The package has to be on disk by now, since the source is imported from it.
    source = sourceFor(ipa);
  }
};

TEST_F(VerifyPackage, SourcesThatDescribeThePackageHaveNoFinding) {
  const struct {
    const char* name;
    std::function<void(Json&)> change;
  } cases[] = {
      {"as written", [](Json&) {}},
      {"the same minimum OS written shorter", [](Json& d) { set(d, "/apps/0/versions/0/minOSVersion", "15.0"); }},
      {"the package's own build", [](Json& d) { set(d, "/apps/0/versions/0/buildVersion", "45"); }},
      {"listed after another app and version",
       [](Json& d) {
         // Inserting the copy at the front moves the package's app to index 1, which is why the
         // lines below go through apps[1]. The app must be found by its bundleIdentifier, not by
         // its position.
         Json other = d["apps"][0];
         other["bundleIdentifier"] = "com.example.other";
         d["apps"].insert(d["apps"].begin(), other);
         Json older = d["apps"][1]["versions"][0];
         older["version"] = "2.0";
         d["apps"][1]["versions"].push_back(older);
       }},
      {"an older build of the version listed first",
       [](Json& d) {
         // This entry has the package's version but build 44, where the package holds 45, and it
         // comes first. Its size of 1 would give a finding if verify settled for the first entry
         // with a matching version, so silence here shows that the build takes part in the choice.
         Json build = d["apps"][0]["versions"][0];
         build["buildVersion"] = "44";
         build["size"] = 1;
         d["apps"][0]["versions"].insert(d["apps"][0]["versions"].begin(), build);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = source;
    c.change(document);
    for (const Finding& f : verifyPackage(testing::asSourceDocument(document).root(), ipa))
      ADD_FAILURE() << f.pointer << ": " << f.message;
  }
  // Looked at once after all the cases, so temporary files left behind by any one of them fail the
  // test.
  EXPECT_TRUE(tmp.empty());
}

TEST_F(VerifyPackage, EachDisagreementIsOneFinding) {
  const Severity E = Severity::error, W = Severity::warning;
  const std::string privacy = "/apps/0/appPermissions/privacy";
  const struct {
    std::function<void(Json&)> change;
    Severity severity;
    std::string pointer;
    // The two optionals are treated differently below. An empty expected means "not compared
    // here", as for size and digest, whose right values depend on the package just written; the
    // next test covers those. An empty found is compared, and means the finding must quote nothing
    // from the source.
    std::optional<std::string> expected, found;
  } cases[] = {
      {[](Json& d) { set(d, "/apps/0/versions/0/size", 12); }, E, "/apps/0/versions/0/size", std::nullopt, "12"},
      {[](Json& d) { set(d, "/apps/0/versions/0/sha256", std::string(64, 'a')); }, E, "/apps/0/versions/0/sha256",
       std::nullopt, std::string(64, 'a')},
      {[](Json& d) { set(d, "/apps/0/versions/0/minOSVersion", "16.0"); }, E, "/apps/0/versions/0/minOSVersion",
       "15.0.0", "16.0"},
      {[](Json& d) {
         // The name must be in the list, because erasing at end() is not allowed. A name the
         // source lacks has no element to point at, so the finding points at the whole list and is
         // an error. The next case is the reverse: an extra name, appended at index 3 after the
         // package's three, is pointed at directly and is a warning.
         Json& names = d["apps"][0]["appPermissions"]["entitlements"];
         names.erase(std::find(names.begin(), names.end(), "aps-environment"));
       },
       E, "/apps/0/appPermissions/entitlements", "aps-environment", std::nullopt},
      {[](Json& d) { d["apps"][0]["appPermissions"]["entitlements"].push_back("com.apple.developer.healthkit"); }, W,
       "/apps/0/appPermissions/entitlements/3", std::nullopt, "com.apple.developer.healthkit"},
      {[&](Json& d) { remove(d, privacy + "/NSCameraUsageDescription"); }, E, privacy, "NSCameraUsageDescription",
       std::nullopt},
      {[&](Json& d) { set(d, privacy + "/NSMicrophoneUsageDescription", "Record voice notes."); }, W,
       privacy + "/NSMicrophoneUsageDescription", std::nullopt, "NSMicrophoneUsageDescription"},
      {[&](Json& d) { set(d, privacy + "/NSCameraUsageDescription", "Take photos."); }, W,
       privacy + "/NSCameraUsageDescription", "Scan documents into your notes.", "Take photos."},
      // The package's app or version is not listed.
      {[](Json& d) { set(d, "/apps/0/bundleIdentifier", "com.example.notes"); }, E, "/apps", "com.Example.Notes",
       std::nullopt},
      {[](Json& d) { set(d, "/apps/0/versions/0/version", "2.0"); }, E, "/apps/0/versions", "2.1 (45)", std::nullopt},
      {[](Json& d) { set(d, "/apps/0/versions/0/buildVersion", "44"); }, E, "/apps/0/versions", "2.1 (45)",
       std::nullopt},
  };
  for (const auto& c : cases) {
    Json document = source;
    c.change(document);
    SCOPED_TRACE(c.pointer);
    // The parsed document is a temporary that is gone after this statement, while the findings are
    // read below, so they have to own their text.
    std::vector<Finding> findings = verifyPackage(testing::asSourceDocument(document).root(), ipa);
    // A fatal check, since findings[0] is read next. On failure it prints the second finding,
    // which is usually the unexpected one, or "none".
    ASSERT_EQ(findings.size(), 1u) << (findings.size() > 1 ? findings[1].message : "none");
    const Finding& f = findings[0];
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.pointer, c.pointer);
    // The identifier is the package's own, even in the case where the source lists
    // com.example.notes. That case also shows that identifiers differing just in letter case do
    // not match.
    EXPECT_EQ(f.bundleIdentifier, std::optional<std::string>("com.Example.Notes"));
    if (c.expected) {
      EXPECT_EQ(f.expected, c.expected);
    }
    EXPECT_EQ(f.found, c.found);
    EXPECT_NE(f.message.find("Notes.ipa"), std::string::npos) << f.message;
  }
}

TEST_F(VerifyPackage, SizeAndDigestMismatchesSayWhatThePackageHolds) {
  Json document = source;
  // Copied before the edits, so it keeps the size and digest that the import wrote.
  const Json listed = document["apps"][0]["versions"][0];
  set(document, "/apps/0/versions/0/size", 12);
  set(document, "/apps/0/versions/0/sha256", std::string(64, '0'));
  std::vector<Finding> findings = verifyPackage(testing::asSourceDocument(document).root(), ipa);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].message, "The size does not match the package Notes.ipa; clients refuse the download.");
  // Each expected value is checked twice: against what the import listed and against the file
  // itself. This way an error shared by import and verify would still show. The size is a JSON
  // number, so dump() gives its digits; the digest needs get, since dump() would add quotes.
  EXPECT_EQ(findings[0].expected, listed["size"].dump());
  EXPECT_EQ(findings[0].expected, std::to_string(std::filesystem::file_size(ipa)));
  EXPECT_EQ(findings[1].expected, listed["sha256"].get<std::string>());
  EXPECT_EQ(findings[1].expected, testing::sha256Hex(testing::readFile(ipa)));
}

TEST_F(VerifyPackage, APackageThatCannotBeReadIsOneError) {
  testing::writeFile(dir / "broken.ipa", "not a zip archive");
  std::vector<Finding> findings = verifyPackage(testing::asSourceDocument(source).root(), dir / "broken.ipa");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].severity, Severity::error);
  // The empty JSON pointer names the whole document: with an unreadable package there is no app or
  // version to pin the error on.
  EXPECT_EQ(findings[0].pointer, "");
  // rfind with position 0 tests for a prefix. The reason that follows the colon is left open.
  EXPECT_EQ(findings[0].message.rfind("The package broken.ipa cannot be read: ", 0), 0u) << findings[0].message;

  findings = verifyPackage(testing::asSourceDocument(source).root(), dir / "missing.ipa");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].message.rfind("The package missing.ipa cannot be read: ", 0), 0u) << findings[0].message;
  EXPECT_TRUE(tmp.empty());
}

// What a downloaded package goes through: the entries it is meant to match, named by its address.
TEST_F(VerifyPackage, GivenEntriesAreComparedWithWhateverThePackageHolds) {
  // Kept in a named variable because app and version refer into it and are used until the end of
  // the test.
  const json::Document parsed = testing::asSourceDocument(source["apps"][0]);
  const json::Value& app = parsed.root();
  const json::Value& version = (*app.find("versions"))[0];
  const std::string label = "https://acme.example/Notes.ipa";
  EXPECT_TRUE(verifyPackageEntries(ipa, app, "/apps/0", version, "/apps/0/versions/0", label).empty());

  // The pointer is relative to the app, and at is the same place with the "/apps/0" handed to the
  // call in front. The function is given the app alone, so it can learn its place in the source
  // just from those arguments.
  const struct {
    std::string pointer, value, at;
  } swaps[] = {
      {"/bundleIdentifier", "com.example.other", "/apps/0/bundleIdentifier"},
      {"/versions/0/version", "2.0", "/apps/0/versions/0/version"},
      {"/versions/0/buildVersion", "44", "/apps/0/versions/0/buildVersion"},
  };
  for (const auto& swap : swaps) {
    SCOPED_TRACE(swap.pointer);
    Json changed = source["apps"][0];
    set(changed, swap.pointer, swap.value);
    // Another app or version behind the address: nothing else is compared, so one finding.
    changed["versions"][0]["size"] = 1;
    // Named, not a temporary, because two parts of it are passed to the same call.
    const json::Document changedApp = testing::asSourceDocument(changed);
    std::vector<Finding> findings = verifyPackageEntries(
        ipa, changedApp.root(), "/apps/0", (*changedApp.root().find("versions"))[0], "/apps/0/versions/0", label);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::error);
    EXPECT_EQ(findings[0].pointer, swap.at);
    EXPECT_EQ(findings[0].found, swap.value);
    EXPECT_NE(findings[0].message.find(label), std::string::npos) << findings[0].message;
  }

  testing::writeFile(dir / "broken.ipa", "");
  std::vector<Finding> findings =
      verifyPackageEntries(dir / "broken.ipa", app, "/apps/0", version, "/apps/0/versions/0", label);
  ASSERT_EQ(findings.size(), 1u);
  // Unlike verifyPackage, which reports an unreadable package at "", this points at the version
  // whose package it was meant to be. The message uses the label, not the file name broken.ipa.
  EXPECT_EQ(findings[0].pointer, "/apps/0/versions/0");
  EXPECT_EQ(findings[0].message.rfind("The package " + label + " cannot be read: ", 0), 0u);
}

}  // namespace
}  // namespace feedsmith
