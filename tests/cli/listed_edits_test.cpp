// Editing and removing what a source lists, without the package: `update
// --bundle-id --version [--build]` and `remove`, run as a publisher runs them.
// Every failure leaves the file byte for byte as it was.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/cli_support.h"

namespace feedsmith::testing {
namespace {

// An app listed with three entries, two of them builds of one version, an app
// with one version, and the older shape's release members on the first app.
const std::string kSource = R"({
  "name": "Team",
  "featuredApps": ["com.a", "com.b", "com.a"],
  "apps": [
    {"name": "Alpha", "bundleIdentifier": "com.a", "version": "2.0", "downloadURL": "https://old/a.ipa",
     "versions": [
       {"version": "2.0", "buildVersion": "20", "date": "2024-05-01", "downloadURL": "https://old/a.ipa", "size": 1},
       {"version": "1.0", "buildVersion": "10", "date": "2024-01-01", "downloadURL": "https://old/a10.ipa", "size": 1},
       {"version": "1.0", "buildVersion": "11", "date": "2024-02-01", "downloadURL": "https://old/a11.ipa", "size": 1}
     ]},
    {"name": "Beta", "bundleIdentifier": "com.b",
     "versions": [{"version": "1.0", "date": "2024-01-01", "downloadURL": "https://old/b.ipa", "size": 1}]}
  ]
})";

struct Workspace {
  TestDir dir;
  std::filesystem::path source = dir / "source.json";
  Workspace() { writeFile(source, kSource); }
  RunResult run(std::vector<std::string> args) { return runFeedsmith(args, dir.path()); }
  nlohmann::ordered_json document() const { return parsedFile(source); }
};

TEST(ListedVersionEdit, ChangesThatEntryOnlyAndTheAppsOwnReleaseMembers) {
  Workspace w;
  const std::string path = shown(w.source);
  auto r = w.run({"update", "source.json", "--bundle-id", "com.a", "--version", "2.0", "--version-download-url",
                  "https://cdn/a-2.0.ipa", "--version-description", "Notes", "--version-date", "2024-06-01"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "\u2705 Modified version 2.0 (20) of app Alpha in source at " + path + "\n");
  auto app = w.document()["apps"][0];
  EXPECT_EQ(app["versions"][0]["downloadURL"], "https://cdn/a-2.0.ipa");
  EXPECT_EQ(app["versions"][0]["localizedDescription"], "Notes");
  EXPECT_EQ(app["versions"][0]["date"], "2024-06-01");
  EXPECT_EQ(app["versions"][1]["downloadURL"], "https://old/a10.ipa");
  // Older clients read the newest release from the app itself.
  EXPECT_EQ(app["downloadURL"], "https://cdn/a-2.0.ipa");

  // A build tells two entries of one version apart.
  auto built = w.run({"update", "source.json", "--bundle-id", "com.a", "--version", "1.0", "--build", "11",
                      "--version-download-url", "https://cdn/a-11.ipa"});
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  EXPECT_EQ(built.out, "\u2705 Modified version 1.0 (11) of app Alpha in source at " + path + "\n");
  EXPECT_EQ(w.document()["apps"][0]["versions"][2]["downloadURL"], "https://cdn/a-11.ipa");
  EXPECT_EQ(w.document()["apps"][0]["versions"][1]["downloadURL"], "https://old/a10.ipa");
}

TEST(ListedVersionEdit, AnEntryThatIsNotListedOrNotOneIsAUsageErrorNamingThem) {
  const struct {
    std::vector<std::string> choice;
    std::string error;
  } cases[] = {
      {{"--bundle-id", "com.a", "--version", "1.0"},
       "The app \"com.a\" lists version 1.0 more than once (1.0 (10), 1.0 (11)); choose one by its build."},
      {{"--bundle-id", "com.a", "--version", "3.0"},
       "The app \"com.a\" lists no version 3.0; it lists 2.0 (20), 1.0 (10), 1.0 (11)."},
      {{"--bundle-id", "com.a", "--version", "2.0", "--build", "21"},
       "The app \"com.a\" lists no version 2.0 (21); it lists 2.0 (20), 1.0 (10), 1.0 (11)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Workspace w;
    std::vector<std::string> args = {"update", "source.json", "--version-date", "2024-06-01"};
    args.insert(args.end(), c.choice.begin(), c.choice.end());
    auto r = w.run(args);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(firstLine(r.err), "Error: " + c.error);
    EXPECT_EQ(readFile(w.source), kSource);
  }
  // An app that is not listed fails as any edit of an unlisted app does, naming the one likely meant.
  Workspace w;
  auto r = w.run({"update", "source.json", "--bundle-id", "com.A", "--version", "1.0", "--version-date", "2024-06-01"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "\u274C Unable to update source.\nThe source has no app with the bundle identifier \"com.A\"; did you "
            "mean \"com.a\"?\n");
  EXPECT_EQ(readFile(w.source), kSource);
}

TEST(RemoveCommand, RemovesAnAppWithItsFeaturedPlaceOrOneVersion) {
  Workspace w;
  const std::string path = shown(w.source);
  auto version = w.run({"remove", "source.json", "--bundle-id", "com.a", "--version", "2.0"});
  ASSERT_EQ(version.status, 0) << version.out << version.err;
  EXPECT_EQ(version.out, "\u2705 Removed version 2.0 (20) of app Alpha from source at " + path + "\n");
  auto alpha = w.document()["apps"][0];
  ASSERT_EQ(alpha["versions"].size(), 2u);
  EXPECT_EQ(alpha["versions"][0]["buildVersion"], "10");
  // The app's own release members follow the entry that is now the newest.
  EXPECT_EQ(alpha["version"], "1.0");
  EXPECT_EQ(alpha["downloadURL"], "https://old/a10.ipa");

  auto app = w.run({"remove", "source.json", "--bundle-id", "com.a"});
  ASSERT_EQ(app.status, 0) << app.out << app.err;
  EXPECT_EQ(app.out, "\u2705 Removed app Alpha from source at " + path + "\n");
  auto document = w.document();
  ASSERT_EQ(document["apps"].size(), 1u);
  EXPECT_EQ(document["apps"][0]["bundleIdentifier"], "com.b");
  EXPECT_EQ(document["featuredApps"], nlohmann::ordered_json::array({"com.b"}));
  EXPECT_EQ(document["name"], "Team");
  // Written over the file's own text: what the removals did not touch keeps its hand-made layout.
  EXPECT_NE(readFile(w.source).find(R"(    {"name": "Beta", "bundleIdentifier": "com.b",)"
                                    "\n"),
            std::string::npos);
}

TEST(RemoveCommand, WhatCannotBeRemovedFailsAndLeavesTheFileAlone) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;  // the failure's second line, or the usage error
  } cases[] = {
      {{"--bundle-id", "org.example.zeta"},
       1,
       "The source has no app with the bundle identifier \"org.example.zeta\"."},
      {{"--bundle-id", "com.A"},
       1,
       "The source has no app with the bundle identifier \"com.A\"; did you mean \"com.a\"?"},
      {{"--bundle-id", "com.a", "--version", "9.9"},
       1,
       "The app \"com.a\" lists no version 9.9; it lists 2.0 (20), 1.0 (10), 1.0 (11)."},
      {{"--bundle-id", "com.b", "--version", "1.0"},
       1,
       "Version 1.0 is the only version of the app \"com.b\"; remove the app instead."},
      {{"--bundle-id", "com.a", "--version", "1.0"},
       64,
       "The app \"com.a\" lists version 1.0 more than once (1.0 (10), 1.0 (11)); choose one by its build."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Workspace w;
    std::vector<std::string> args = {"remove", "source.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = w.run(args);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 1) {
      EXPECT_EQ(r.out, "\u274C Unable to update source.\n" + c.message + "\n");
    } else {
      EXPECT_EQ(firstLine(r.err), "Error: " + c.message);
    }
    EXPECT_EQ(readFile(w.source), kSource);
    EXPECT_EQ(entriesOf(w.dir.path()), std::vector<std::string>{"source.json"});
  }
  // A source that is not there is not created.
  TestDir empty;
  auto missing = runFeedsmith({"remove", "none.json", "--bundle-id", "com.a"}, empty.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(entriesOf(empty.path()).empty());
}

}  // namespace
}  // namespace feedsmith::testing
