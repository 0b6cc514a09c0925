// `feedsmith news add`, `news remove`, `update --featured-apps` and
// `update --ipa --announce` as a publisher runs them: the lines, the file,
// and a file left byte for byte as it was after every failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"

namespace feedsmith::testing {
namespace {

// The "custom" member belongs to none of the options used here, so it shows whether an edit keeps
// members it does not know. The date has no leading zero ("2023-2-17"), and the single app is the
// one that --app and --featured-apps can name without being refused. Since the text is also
// compared byte for byte after each refusal, its spacing matters too.
const char* const kSource =
    R"({"name":"S","apps":[{"name":"Notes","bundleIdentifier":"com.example.notes"}],)"
    R"("news":[{"identifier":"old","title":"Old","caption":"C","date":"2023-2-17","custom":true}]})";

TEST(NewsCommand, AddsReplacesAndRemovesEntries) {
  TestDir dir;
  // Begins with a space and ends with the line break, so one string completes "Added news launch
  // to", "Modified news old in" and "Removed news launch from".
  const std::string at = " source at " + shown(dir / "source.json") + "\n";
  writeFile(dir / "source.json", kSource);
  RunResult added = runFeedsmith({"news",
                                  "add",
                                  "source.json",
                                  "--id",
                                  "launch",
                                  "--title",
                                  "Hello",
                                  "--caption",
                                  "Out now",
                                  "--date",
                                  "2024-05-01",
                                  "--tint-color",
                                  "5B3CC4",
                                  "--image-url",
                                  "https://cdn.example/i.png",
                                  "--url",
                                  "https://acme.example",
                                  "--app",
                                  "com.example.notes",
                                  "--notify"},
                                 dir.path());
  EXPECT_EQ(added.status, 0) << added.out << added.err;
  EXPECT_EQ(added.out, "\u2705 Added news launch to" + at);
  // The dump of an ordered document keeps the order of members, so this checks their order as well
  // as their values. Index 1 means the new entry goes after "old" and not before it.
  EXPECT_EQ(parsedFile(dir / "source.json")["news"][1].dump(),
            R"({"identifier":"launch","title":"Hello","caption":"Out now","date":"2024-05-01","tintColor":"5B3CC4",)"
            R"("imageURL":"https://cdn.example/i.png","url":"https://acme.example","appID":"com.example.notes",)"
            R"("notify":true})");

  // The identifier "old" is already listed, which turns the same add command into a replacement.
  // No --date is passed, so the run has to supply one itself.
  RunResult replaced =
      runFeedsmith({"news", "add", "source.json", "--id", "old", "--title", "New", "--caption", "D"}, dir.path());
  EXPECT_EQ(replaced.status, 0) << replaced.out;
  EXPECT_EQ(replaced.out, "\u2705 Modified news old in" + at);
  nlohmann::ordered_json news = parsedFile(dir / "source.json")["news"];
  // Still two entries: "old" was changed where it stood, at index 0, and "launch" kept its place
  // behind it.
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0]["title"], "New");
  // No option set this member, so it survives only because the replacement changes the existing
  // entry instead of writing a new one in its place.
  EXPECT_EQ(news[0]["custom"], true);
  // Without --date, now in the full form: "2024-05-01T13:45:10+02:00".
  EXPECT_NE(news[0]["date"].get<std::string>().find('T'), std::string::npos) << news[0]["date"];

  RunResult removed = runFeedsmith({"news", "remove", "source.json", "--id", "launch"}, dir.path());
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(removed.out, "\u2705 Removed news launch from" + at);
  EXPECT_EQ(parsedFile(dir / "source.json")["news"].size(), 1u);
}

TEST(NewsCommand, RefusalsLeaveTheFileAsItWas) {
  // The part of the message that comes before the reason. The row for "red" puts "Error: " in
  // front of it and the reason behind it.
  const std::string invalid = "The value 'red' is invalid for '--tint-color <tint-color>': ";
  // The status also decides where the message is looked for. With 1 it follows the headline on
  // standard output; with 64 it is the first line on standard error. A new row therefore needs the
  // status that matches its stream.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;  // the first line of what is shown
  } cases[] = {
      {{"news", "remove", "source.json", "--id", "nope"},
       1,
       "The source has no news entry with the identifier \"nope\"."},
      {{"news", "add", "source.json", "--id", "n", "--title", "T", "--caption", "C", "--app", "com.other"},
       64,
       "Error: --app: the source has no app with the bundle identifier \"com.other\"."},
      {{"news", "add", "source.json", "--id", "n", "--caption", "C"},
       64,
       "Error: Missing required option '--title <title>'"},
      {{"news", "add", "source.json", "--id", "", "--title", "T", "--caption", "C"},
       64,
       "Error: The value '' is invalid for '--id <id>': --id cannot be empty; clients show nothing or refuse the "
       "entry."},
      {{"news", "add", "source.json", "--id", "n", "--title", "T", "--caption", "C", "--tint-color", "red"},
       64,
       "Error: " + invalid + "Tint color must be a valid RGB hexadecimal value."},
      {{"news", "remove", "--id", "n"}, 64, "Error: Missing expected argument '<source>'"},
      {{"news", "publish", "source.json"}, 64, "Error: Unknown command 'publish'"},
      {{"update", "source.json", "--featured-apps", "com.example.notes", "com.other"},
       64,
       "Error: --featured-apps: the source has no app with the bundle identifier \"com.other\"."},
      {{"update", "source.json", "--announce"},
       64,
       "Error: --announce needs --ipa or --github-release: it announces the imported version."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // Each row gets its own directory and a fresh source, so a row that did change the file could
    // not affect the rows after it.
    TestDir dir;
    writeFile(dir / "source.json", kSource);
    RunResult run = runFeedsmith(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    if (c.status == 1) {
      // The whole output is compared here, so a failed run may print nothing beyond the headline
      // and the reason.
      EXPECT_EQ(run.out, "\u274C Unable to update source.\n" + c.message + "\n");
      EXPECT_EQ(run.err, "");
    } else {
      // Only the first line is compared, which leaves open what a usage error prints after it.
      EXPECT_EQ(firstLine(run.err), c.message);
      EXPECT_EQ(run.out, "");
    }
    // Compares the bytes and not the parsed document, so even a rewrite with the same content but
    // other spacing would fail.
    EXPECT_EQ(readFile(dir / "source.json"), kSource);
  }
}

TEST(NewsCommand, FeaturedAppsReplaceTheList) {
  TestDir dir;
  // "gone" names no listed app, and the new list is given in the opposite order to the apps.
  // Merging the lists would leave "gone" behind, and sorting them or following the apps would put
  // com.a first.
  writeFile(
      dir / "source.json",
      R"({"name":"S","featuredApps":["gone"],"apps":[{"bundleIdentifier":"com.a"},{"bundleIdentifier":"com.b"}]})");
  RunResult run = runFeedsmith({"update", "source.json", "--featured-apps", "com.b", "com.a"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "\u2705 Modified source at " + shown(dir / "source.json") + "\n");
  // Comparing the whole document also shows that the list keeps its place between "name" and
  // "apps" and that the apps are untouched.
  EXPECT_EQ(
      parsedFile(dir / "source.json").dump(),
      R"({"name":"S","featuredApps":["com.b","com.a"],"apps":[{"bundleIdentifier":"com.a"},{"bundleIdentifier":"com.b"}]})");
}

TEST(NewsCommand, AnnouncingAnImportAddsOneEntryPerRelease) {
  TestDir dir;
  writeExampleIpa(dir / "Notes.ipa");
  writeFile(dir / "source.json", R"({"name":"S","apps":[]})");
  // Both runs share these arguments, so the second imports exactly the same release. The source
  // starts without apps, so --featured-apps can name this one only because the check comes after
  // the import.
  const std::vector<std::string> args = {"update",    "source.json",     "--ipa",
                                         "Notes.ipa", "--announce",      "--app-tint-color",
                                         "5B3CC4",    "--featured-apps", "com.Example.Notes"};
  RunResult first = runFeedsmith(args, dir.path());
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  nlohmann::ordered_json doc = parsedFile(dir / "source.json");
  ASSERT_EQ(doc["news"].size(), 1u);
  // Both references point into doc, which must stay alive and unchanged while they are used.
  const nlohmann::ordered_json& entry = doc["news"][0];
  const nlohmann::ordered_json& app = doc["apps"][0];
  const std::string version = app["versions"][0]["version"];
  EXPECT_EQ(doc["featuredApps"].dump(), R"(["com.Example.Notes"])");
  EXPECT_EQ(entry["appID"], "com.Example.Notes");
  EXPECT_EQ(entry["tintColor"], "5B3CC4");
  // The announcement takes its image, date and title from the app and version just imported, so
  // the expected values are read from the same document instead of being written out.
  EXPECT_EQ(entry["imageURL"], app["iconURL"]);
  EXPECT_EQ(entry["date"], app["versions"][0]["date"]);
  EXPECT_EQ(entry["title"], app["name"].get<std::string>() + " " + version);
  const std::string identifier = entry["identifier"];
  // rfind with position 0 can match only at the start, so this is a prefix test. What follows the
  // version in the identifier is left open.
  EXPECT_EQ(identifier.rfind("com.Example.Notes-" + version, 0), 0u) << identifier;
  // The news line is the last one printed, after the lines about the app.
  EXPECT_EQ(lastLine(first.out), "\u2705 Added news " + identifier + " to source at " + shown(dir / "source.json"));

  // The same release again refreshes its entry instead of adding a copy.
  RunResult second = runFeedsmith(args, dir.path());
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(parsedFile(dir / "source.json")["news"].size(), 1u);
  // The same release yields the same identifier, which is how the second run finds the entry and
  // reports "Modified" instead of "Added".
  EXPECT_EQ(lastLine(second.out), "\u2705 Modified news " + identifier + " in source at " + shown(dir / "source.json"));
}

}  // namespace
}  // namespace feedsmith::testing
