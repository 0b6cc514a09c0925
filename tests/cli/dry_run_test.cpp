// --dry-run and --format json on the writing commands: a dry run says what
// the real run says, shows as its diff exactly the change the real run then
// makes, fails where the real run fails, and writes nothing; the JSON outcome
// lists the same changes, the warnings and the reminders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"
#include "fixtures/terminal.h"
#include "util/line_diff.h"

namespace feedsmith::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

// Runs the feedsmith program in a throwaway directory and compares what its dry runs and JSON
// reports say with what happens to the source file. Workspace builds the starting point, one
// source listing the example app plus a second package with a newer version, and run() starts the
// program there. Tests read the file before and after a run, and split() separates the outcome
// lines from the diff so that the two can be checked apart. Member order matters in Workspace,
// because tmp and source are computed from dir, which has to be constructed before them.
struct Workspace {
  TestDir dir;
  std::filesystem::path tmp = dir / "tmp";
  std::filesystem::path source = dir / "source.json";
  Workspace() {
    std::filesystem::create_directory(tmp);
    // Overrides just the version and build, so the second package is the same app as Notes.ipa and
    // can be added as its next version, 2.2 (46) after 2.1 (45).
    ExampleApp next;
    next.version = "2.2";
    next.build = "46";
    writeExampleIpa(dir / "Notes.ipa");
    writeExampleIpa(dir / "Notes-2.2.ipa", next);
    // A listed app in a layout of the publisher's own, which a write keeps.
    EXPECT_EQ(run({"new", "--ipa", "Notes.ipa", "-o", "source.json", "--version-date", "2026-01-01"}).status, 0);
  }
  RunResult run(const std::vector<std::string>& args) {
    // TMPDIR points inside the workspace, so a temporary file left there lands under the directory
    // the tests inspect. The working directory is the workspace too, which is why the arguments
    // can use bare file names.
    return runFeedsmith(args, dir.path(), {{"TMPDIR", tmp.string()}});
  }
};

// The outcome lines before the diff, and the diff.
std::pair<std::string, std::string> split(const std::string& out) {
  // The diff starts at its "--- " header, so outcome lines must not contain that text themselves.
  // Without a header the whole output counts as outcome and the diff is empty.
  const std::size_t diff = out.find("--- ");
  if (diff == std::string::npos) return {out, ""};
  return {out.substr(0, diff), out.substr(diff)};
}

TEST(DryRun, ShowsTheRealRunsOutcomeAndChangeAndWritesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string file;  // the file the run writes
  } cases[] = {
      {"update adds a version",
       {"update", "source.json", "--ipa", "Notes-2.2.ipa", "--version-date", "2026-02-01"},
       "source.json"},
      {"update edits the source", {"update", "source.json", "--name", "Renamed", "--subtitle", "Apps"}, "source.json"},
      {"remove drops the app", {"remove", "source.json", "--bundle-id", "com.Example.Notes"}, "source.json"},
      {"news add adds an entry",
       {"news", "add", "source.json", "--id", "launch", "--title", "Out now", "--caption", "Notes 2.1", "--date",
        "2026-01-02"},
       "source.json"},
      {"new writes a file that is not there",
       {"new", "--ipa", "Notes.ipa", "-o", "fresh.json", "--version-date", "2026-03-01", "--app-tint-color", "112233"},
       "fresh.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new workspace for each case, because the real run at its end changes the files.
    Workspace w;
    const std::filesystem::path file = w.dir / c.file;
    // False for fresh.json, which "new" has yet to create. The old text is then empty and the old
    // side of the expected diff is named /dev/null.
    const bool existed = std::filesystem::exists(file);
    const std::string before = existed ? readFile(file) : "";
    // Taken after the setup and before the dry run, so a difference can come only from the dry
    // run.
    const auto entries = entriesOf(w.dir.path());

    std::vector<std::string> dry = c.args;
    dry.push_back("--dry-run");
    auto shown = w.run(dry);
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    EXPECT_EQ(entriesOf(w.dir.path()), entries);  // nothing created, not even a temporary file
    if (existed) {
      EXPECT_EQ(readFile(file), before);
    }

    // The real run has to follow the dry run and its checks; the other way round, the dry run
    // would start from a file that already holds the change.
    auto real = w.run(c.args);
    ASSERT_EQ(real.status, 0) << real.out << real.err;
    const auto [lines, diff] = split(shown.out);
    EXPECT_EQ(lines, real.out);
    const std::string path = file.string();
    // The expected diff is computed from the file's real contents before and after, not written
    // out by hand, so it proves that the preview matches what was written.
    EXPECT_EQ(diff, unifiedDiff(before, readFile(file), {existed ? path : "/dev/null", path}));
    // Keeps the comparison above from passing on two empty strings, as it would if a run changed
    // nothing.
    EXPECT_FALSE(diff.empty());
  }
}

TEST(DryRun, FailsWhereTheRealRunFails) {
  // One workspace serves every row, since a failing run must leave the source as it was; the last
  // check in the loop confirms that before the next row starts.
  Workspace w;
  const std::string before = readFile(w.source);
  const std::vector<std::vector<std::string>> runs = {
      {"remove", "source.json", "--bundle-id", "com.Example.Absent"},
      {"update", "source.json", "--ipa", "Notes-2.2.ipa", "--bundle-id", "com.Example.Other"},
      {"update", "source.json", "--ipa", "missing.ipa"},
      {"update", "absent.json", "--name", "X"},
  };
  for (const auto& args : runs) {
    // Builds a label such as "remove --bundle-id com.Example.Absent". It reads args[3], so each
    // row needs at least four arguments.
    SCOPED_TRACE(args[0] + " " + args[2] + " " + args[3]);
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    auto shown = w.run(dry);
    auto real = w.run(args);
    // Without this, a row where both runs succeed would pass the comparison of statuses.
    EXPECT_NE(real.status, 0);
    EXPECT_EQ(shown.status, real.status);
    EXPECT_EQ(shown.out, real.out);
    EXPECT_EQ(shown.err, real.err);
    EXPECT_EQ(readFile(w.source), before);
  }
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any data arrives; that is not the end of the output,
    // so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;  // EIO once the child's side is closed
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(DryRun, ColoursTheDiffOnATerminalOnly) {
  Workspace w;
  for (const bool noColour : {false, true}) {
    LaunchOptions options;
    options.args = {"update", "source.json", "--name", "Renamed", "--dry-run"};
    options.workingDirectory = w.dir.path();
    // An empty NO_COLOR counts as not set: the first pass expects colours with it, and the value
    // "1" turns them off.
    options.environment = {{"TMPDIR", w.tmp.string()}, {"TERM", "xterm"}, {"NO_COLOR", noColour ? "1" : ""}};
    Terminal terminal = openTerminal(80);
    options.standardOutput = terminal.slave;
    LaunchedFeedsmith child(options);
    ::close(terminal.slave);
    // Reads to the end before waiting for the child, which could otherwise block on a full
    // terminal buffer and never exit. The parent's copy of the slave end is closed first, because
    // while it stays open the read on the master would not end.
    const std::string shown = readAll(terminal.master);
    ::close(terminal.master);
    ASSERT_EQ(child.wait().status, 0);
    if (noColour) {
      EXPECT_THAT(shown, Not(HasSubstr("\x1b[")));
      EXPECT_THAT(shown, HasSubstr("+  \"name\": \"Renamed\","));
    } else {
      // Escape codes wrap the line from its "+" to its last character: 32 is green, 1 is bold for
      // the file header, and 0 resets.
      EXPECT_THAT(shown, HasSubstr("\x1b[32m+  \"name\": \"Renamed\",\x1b[0m"));
      EXPECT_THAT(shown, HasSubstr("\x1b[1m--- " + w.source.string() + "\x1b[0m"));
    }
  }
}

TEST(FormatJson, ListsTheChangesWarningsAndRemindersForScripts) {
  // The cases share this workspace and depend on their order: the news entry removed in the fourth
  // was added in the third, and version 2.1 is removed after the first case added 2.2.
  Workspace w;
  const std::string path = w.source.string();
  // An explicit empty array, because a Json made from empty braces is null and would not equal [].
  const Json noWarnings = Json::array();
  const std::string reminder =
      "Remember to upload the .ipa to your server, then change the `downloadURL` for this version in the source.";
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Braces decide the JSON type here: a list of pairs that start with a string becomes an
    // object, and the extra pair of braces around it makes an array holding that one object.
    Json changes, warnings, reminders;
  } cases[] = {
      {"a version added without its address",
       {"update", "source.json", "--ipa", "Notes-2.2.ipa", "--format", "json"},
       {{{"kind", "addedVersion"}, {"bundleIdentifier", "com.Example.Notes"}, {"version", "2.2"}, {"build", "46"}}},
       noWarnings,
       {reminder}},
      {"options without an app, warned about",
       {"update", "source.json", "--app-name", "Notes", "--format=json"},
       {{{"kind", "modifiedSource"}, {"bundleIdentifier", nullptr}, {"version", nullptr}, {"build", nullptr}}},
       {"--app-name has no effect without --ipa or --bundle-id."},
       Json::array()},
      {"a news entry added",
       {"news", "add", "source.json", "--id", "launch", "--title", "Out", "--caption", "Now", "--format", "json"},
       {{{"kind", "addedNews"},
         {"identifier", "launch"},
         {"bundleIdentifier", nullptr},
         {"version", nullptr},
         {"build", nullptr}}},
       noWarnings,
       Json::array()},
      {"a news entry removed",
       {"news", "remove", "source.json", "--id", "launch", "--format", "json"},
       {{{"kind", "removedNews"},
         {"identifier", "launch"},
         {"bundleIdentifier", nullptr},
         {"version", nullptr},
         {"build", nullptr}}},
       noWarnings,
       Json::array()},
      {"a version removed",
       {"remove", "source.json", "--bundle-id", "com.Example.Notes", "--version", "2.1", "--format", "json"},
       {{{"kind", "removedVersion"}, {"bundleIdentifier", "com.Example.Notes"}, {"version", "2.1"}, {"build", "45"}}},
       noWarnings,
       Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = w.run(c.args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Json report = Json::parse(r.out);  // standard output holds the one object and nothing else
    // The news commands are reported with both words, so "news", "add" gives "news add", while
    // other commands use their first argument. Comparing whole objects also fails on an extra
    // member, such as a diff in a run without --dry-run.
    EXPECT_EQ(report, Json({{"command", c.args[0] == "news" ? "news " + c.args[1] : c.args[0]},
                            {"source", path},
                            {"changes", c.changes},
                            {"warnings", c.warnings},
                            {"reminders", c.reminders}}));
  }

  // With --dry-run the diff comes as a member, uncoloured, and nothing is written.
  const std::string before = readFile(w.source);
  auto dry = w.run({"update", "source.json", "--name", "Renamed", "--format", "json", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  const Json report = Json::parse(dry.out);
  // The text form of the same dry run supplies the expected diff. Both start from the same file
  // because the JSON run before it wrote nothing.
  EXPECT_EQ(report["diff"], split(w.run({"update", "source.json", "--name", "Renamed", "--dry-run"}).out).second);
  EXPECT_THAT(report["diff"].get<std::string>(), HasSubstr("+  \"name\": \"Renamed\","));
  EXPECT_EQ(readFile(w.source), before);

  // Failures as {"error"}, with the usual statuses; a contradiction found by the run is still a usage error.
  auto missing = w.run({"remove", "source.json", "--bundle-id", "com.Example.Absent", "--format", "json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Json::parse(missing.out).contains("error")) << missing.out;
  // The error is the sole member, so a script does not find a partial report beside it.
  EXPECT_EQ(Json::parse(missing.out).size(), 1u);
  auto other = w.run(
      {"update", "source.json", "--ipa", "Notes-2.2.ipa", "--bundle-id", "com.Example.Other", "--format", "json"});
  // The package holds com.Example.Notes while the option names com.Example.Other, which gives 64
  // and not the 1 of an app that is absent from the source.
  EXPECT_EQ(other.status, 64);
  EXPECT_THAT(Json::parse(other.out)["error"].get<std::string>(), HasSubstr("com.Example.Other"));
  EXPECT_EQ(readFile(w.source), before);
}

}  // namespace
}  // namespace feedsmith::testing
