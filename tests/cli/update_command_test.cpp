// `feedsmith update` without an .ipa: the source options are applied, every
// other member keeps its value and place, and every failure leaves the file
// byte for byte as it was.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"
#include "source/document.h"
#include "fixtures/source_text.h"

namespace feedsmith::testing {
namespace {

using testing::parsedSourceDocument;

// A hand-edited source: compact, members in an unusual order, members we do not know.
const char* const kHandEdited =
    "{\"zeta\":1,\"name\":\"Old Name\",\"apps\":[{\"bundleIdentifier\":\"com.example.a\",\"custom\":[1,2.5,null],"
    "\"versions\":[]}],\"subtitle\":\"Kept\",\"alpha\":{\"b\":true,\"a\":\"\\u00e9\"}}";

// Nothing to change: the file keeps its bytes and its modification time, and the outcome line is printed.
TEST(UpdateCommand, AloneLeavesTheFileUntouched) {
  TestDir dir;
  writeFile(dir / "source.json", kHandEdited);
  // The two entries are the access and the modification time. Both are set far in the past, so any
  // rewrite during the run would show up as a current time.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "source.json").c_str(), old, 0), 0);
  RunResult run = runFeedsmith({"update", "source.json"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "\u2705 Modified source at " + shown(dir / "source.json") + "\n");
  EXPECT_EQ(readFile(dir / "source.json"), kHandEdited);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "source.json").c_str(), &info), 0);
  // Equal bytes alone would not tell an untouched file from one rewritten with the same content;
  // the old time does.
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"source.json"});
}

TEST(UpdateCommand, GivenSourceOptionsReplaceMembersWhereTheyStand) {
  TestDir dir;
  // The source already has a name and a subtitle but no tintColor, so one run covers both
  // replacing and adding. The empty --subtitle must be stored as an empty string, not taken as an
  // option left out or as a removal.
  writeFile(dir / "source.json", kHandEdited);
  RunResult run = runFeedsmith(
      {"update", (dir / "source.json").string(), "--name", "New Name", "--subtitle", "", "--tint-color", "#FFAA00"},
      dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\u2705 Modified source at " + shown(dir / "source.json") + "\n");
  // name and subtitle change in place; the new tintColor joins at the end.
  EXPECT_EQ(parsedFile(dir / "source.json"), nlohmann::ordered_json::parse(R"({
    "zeta": 1, "name": "New Name",
    "apps": [{"bundleIdentifier": "com.example.a", "custom": [1, 2.5, null], "versions": []}],
    "subtitle": "", "alpha": {"b": true, "a": "\u00e9"}, "tintColor": "#FFAA00"})"));
}

// Two apps of which the second is edited; "custom" members must stay where they are.
const char* const kTwoApps =
    R"({"name":"Src","apps":[{"name":"Other","bundleIdentifier":"com.example.other"},)"
    R"({"name":"Notes","bundleIdentifier":"com.example.notes","developerName":"Dev","subtitle":null,)"
    R"("localizedDescription":"Old.","iconURL":"old.png","tintColor":"000000","category":null,"custom":1,)"
    R"("versions":[{"version":"1.0","size":1}]}]})";

// Each case changes one member that the second app of kTwoApps already has, two of them from null.
// The first app and the rest of the document must come out the same.
TEST(UpdateCommand, ABundleIdentifierWithoutAnIpaEditsThatListedApp) {
  const struct {
    std::vector<std::string> args;
    const char* member;
    nlohmann::ordered_json value;
  } cases[] = {
      {{"--app-name", "Notes Pro"}, "name", "Notes Pro"},
      {{"--app-developer", "Jane"}, "developerName", "Jane"},
      {{"--app-description", ""}, "localizedDescription", ""},
      {{"--app-subtitle", "Fast notes"}, "subtitle", "Fast notes"},
      {{"--app-icon", "https://cdn.example/icon.png"}, "iconURL", "https://cdn.example/icon.png"},
      {{"--app-tint-color", "#5B3CC4"}, "tintColor", "#5B3CC4"},
      {{"--app-category", "Utilities"}, "category", "utilities"},  // the documented spelling
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    TestDir dir;
    writeFile(dir / "source.json", kTwoApps);
    std::vector<std::string> args = {"update", "source.json", "--bundle-id", "com.example.notes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = runFeedsmith(args, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    // The outcome line names the app by its name after the edit, so only the --app-name case
    // expects "Notes Pro". The std::string makes this a comparison of text; two char pointers
    // would be compared by address.
    const std::string name = c.member == std::string("name") ? "Notes Pro" : "Notes";
    EXPECT_EQ(run.out, "\u2705 Modified app " + name + " in source at " + shown(dir / "source.json") + "\n");
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(kTwoApps);
    expected["apps"][1][c.member] = c.value;  // in place: every member keeps its position
    // Comparing the dumped text of ordered JSON makes the order of the members count as well as
    // their values.
    EXPECT_EQ(nlohmann::ordered_json::parse(readFile(dir / "source.json")).dump(), expected.dump());
  }

  // A member the app lacks is appended; source options apply as well.
  TestDir dir;
  // This app has no category and the source has no subtitle. In the expected text each joins at
  // the end of its own object: category inside the app, subtitle after "apps".
  writeFile(dir / "source.json", R"({"apps":[{"bundleIdentifier":"com.example.notes"}]})");
  RunResult run = runFeedsmith(
      {"update", "source.json", "--bundle-id", "com.example.notes", "--app-category", "games", "--subtitle", "Tagline"},
      dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(nlohmann::ordered_json::parse(readFile(dir / "source.json")).dump(),
            R"({"apps":[{"bundleIdentifier":"com.example.notes","category":"games"}],"subtitle":"Tagline"})");
}

// Clients show an app of any other category under "other": a known one is written in its documented
// spelling, an unknown one as typed, with a warning that names the categories and the nearest.
TEST(UpdateCommand, TheCategoryIsWrittenInItsDocumentedSpellingAndAnUnknownOneIsWarnedAbout) {
  // The warning lists the categories in this order, so the text must match the program's list
  // exactly.
  const std::string known = "developer, entertainment, games, lifestyle, other, photo-video, social, utilities";
  const struct {
    const char* given;
    // What ends up in the file: "PHOTO-VIDEO" becomes "photo-video", while "Gamez" stays as typed,
    // because the suggestion is printed and not applied.
    const char* written;
    const char* nearest;  // null: no warning
  } cases[] = {
      {"Entertainment", "entertainment", nullptr},
      {"PHOTO-VIDEO", "photo-video", nullptr},
      {"games", "games", nullptr},
      {"Gamez", "Gamez", "games"},
      {"photo", "photo", "photo-video"},
      {"Utility", "Utility", "utilities"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TestDir dir;
    writeFile(dir / "source.json", kTwoApps);
    RunResult run = runFeedsmith(
        {"update", "source.json", "--bundle-id", "com.example.notes", "--app-category", c.given}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    // The warning goes to the error stream and the run still ends with status 0, so an unknown
    // category does not stop a script.
    EXPECT_EQ(run.err, c.nearest == nullptr
                           ? std::string()
                           : "\u26A0\uFE0F \"" + std::string(c.given) +
                                 "\" is not a Korvane category: clients show the app under \"other\". The categories "
                                 "are " +
                                 known + "; did you mean \"" + c.nearest + "\"?\n");
    // Index 1 is the Notes app, the one picked by --bundle-id.
    EXPECT_EQ(nlohmann::ordered_json::parse(readFile(dir / "source.json"))["apps"][1]["category"], c.written);
  }
}

// Clients keep subscriptions by the identifier: update changes it only when asked, and then says what it costs.
TEST(UpdateCommand, TheIdentifierChangesOnlyWhenGivenAndAChangeIsWarnedAbout) {
  const struct {
    const char* label;
    std::string existing;
    std::vector<std::string> args;
    // The whole document, so that the position is checked too. A new identifier goes right after
    // the name instead of at the end, and a replaced one stays where it was, even ahead of the
    // name.
    std::string written;
    // Empty when nothing is lost for subscribers: no identifier given, a first one added, or the
    // same one given again. Only the change from one identifier to a different one expects text.
    std::string warning;
  } cases[] = {
      {"kept when not given",
       R"({"name":"Src","identifier":"com.acme.apps","apps":[]})",
       {},
       R"({"name":"Src","identifier":"com.acme.apps","apps":[]})",
       ""},
      {"not added when not given", R"({"apps":[],"name":"Src"})", {}, R"({"apps":[],"name":"Src"})", ""},
      {"added after the name",
       R"({"name":"Src","apps":[]})",
       {"--identifier", "com.acme.apps"},
       R"({"name":"Src","identifier":"com.acme.apps","apps":[]})",
       ""},
      {"the same one: no warning",
       R"({"name":"Src","identifier":"com.acme.apps","apps":[]})",
       {"--identifier", "com.acme.apps"},
       R"({"name":"Src","identifier":"com.acme.apps","apps":[]})",
       ""},
      {"another one replaces it where it stands",
       R"({"identifier":"com.acme.old","name":"Src","apps":[]})",
       {"--identifier", "com.acme.apps"},
       R"({"identifier":"com.acme.apps","name":"Src","apps":[]})",
       "\u26A0\uFE0F The source's identifier changes from \"com.acme.old\" to \"com.acme.apps\": subscribers of the "
       "old one stop getting updates.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    writeFile(dir / "source.json", c.existing);
    std::vector<std::string> args = {"update", "source.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = runFeedsmith(args, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, c.warning);
    EXPECT_EQ(nlohmann::ordered_json::parse(readFile(dir / "source.json")).dump(), c.written);
  }

  // "Acme Apps" contains a space and has no dot, so it is refused as a bad argument. That gives
  // status 64 and a message on the error stream, unlike the failures with status 1 that are
  // reported on standard output.
  TestDir dir;
  writeFile(dir / "source.json", R"({"name":"Src","identifier":"com.acme.apps","apps":[]})");
  RunResult refused = runFeedsmith({"update", "source.json", "--identifier", "Acme Apps"}, dir.path());
  EXPECT_EQ(refused.status, 64);
  EXPECT_EQ(firstLine(refused.err),
            "Error: The value 'Acme Apps' is invalid for '--identifier <identifier>': An identifier is reverse-DNS "
            "text of at least two labels, such as com.example.apps: letters, digits and \"-\", with \".\" between "
            "the labels.");
  EXPECT_EQ(readFile(dir / "source.json"), R"({"name":"Src","identifier":"com.acme.apps","apps":[]})");
}

TEST(UpdateCommand, ABundleIdentifierTheSourceDoesNotListFailsAndChangesNothing) {
  const struct {
    const char* text;
    const char* identifier;
    // A suggestion is expected only for a near miss: a difference in letter case or two swapped
    // letters. "com.example.missing" gets none. A source without "apps" counts as listing no app,
    // while an "apps" of the wrong type has its own message.
    std::string message;
  } cases[] = {
      {kTwoApps, "com.example.missing", R"(The source has no app with the bundle identifier "com.example.missing".)"},
      // Letter case counts, as when a package is merged; the listed app meant is named.
      {kTwoApps, "com.Example.Notes",
       R"(The source has no app with the bundle identifier "com.Example.Notes"; did you mean "com.example.notes"?)"},
      {kTwoApps, "com.example.ntoes",
       R"(The source has no app with the bundle identifier "com.example.ntoes"; did you mean "com.example.notes"?)"},
      {R"({"name":"Empty"})", "com.example.notes",
       R"(The source has no app with the bundle identifier "com.example.notes".)"},
      {R"({"apps":{}})", "com.example.notes", R"(The source's "apps" member is not an array.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    TestDir dir;
    writeFile(dir / "source.json", c.text);
    // --name is valid by itself and could be applied. It is passed to show that the update is all
    // or nothing: when the app is not found, the source option is not written either.
    RunResult run = runFeedsmith(
        {"update", "source.json", "--bundle-id", c.identifier, "--app-name", "X", "--name", "Y"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "\u274C Unable to update source.\n" + c.message + "\n");
    // The comparison is with the original text, so even a change of layout would fail.
    EXPECT_EQ(readFile(dir / "source.json"), c.text);
  }
}

// Scripts pass one option set with or without a package: accepted, with one warning line.
TEST(UpdateCommand, AppAndVersionOptionsWithNothingToApplyToAreNamedInAWarning) {
  // The first case gives --version-description before --app-name and expects them the other way
  // round, so the warning does not follow the order of the command line. The verb agrees with the
  // number of options, and "new" mentions --ipa alone.
  const struct {
    std::vector<std::string> args;
    std::string warning;
  } cases[] = {
      {{"update", "source.json", "--version-description", "x", "--app-name", "N"},
       "\u26A0\uFE0F --app-name, --version-description have no effect without --ipa or --bundle-id.\n"},
      {{"update", "source.json", "--app-screenshots", "https://x/1.png", "--name", "New"},
       "\u26A0\uFE0F --app-screenshots has no effect without --ipa or --bundle-id.\n"},
      {{"new", "-o", "source.json", "--force", "--identifier", "com.example.apps", "--version-date", "2024-05-01"},
       "\u26A0\uFE0F --version-date has no effect without --ipa.\n"},
      {{"update", "source.json", "--name", "New"}, ""},
      {{"update", "source.json", "--bundle-id", "com.example.notes", "--app-name", "N"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    TestDir dir;
    // The file is also there for the "new" case, which is why that one passes --force.
    writeFile(dir / "source.json", kTwoApps);
    RunResult run = runFeedsmith(c.args, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, c.warning);
    // rfind with position 0 can match only at the start, so this checks that the output begins
    // with the success mark.
    EXPECT_EQ(firstLine(run.out).rfind("\u2705 ", 0), 0u) << run.out;
    // One newline means one line: the warning must not be repeated on standard output.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  }
}

TEST(UpdateCommand, AMissingFileFailsAndIsNotCreated) {
  TestDir dir;
  RunResult run = runFeedsmith({"update", "nothere.json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // The argument was relative, but the message shows the full path.
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nCould not read \"" + (dir / "nothere.json").string() +
                         "\": No such file or directory.\n");
  // An empty folder also rules out a lock file or a temporary file created before the source
  // turned out to be missing.
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

TEST(UpdateCommand, AFolderAtTheSourcePathFails) {
  TestDir dir;
  // A folder needs its own case because opening one for reading can succeed on Linux; the error
  // then comes from the read.
  std::filesystem::create_directory(dir / "folder.json");
  RunResult run = runFeedsmith({"update", "folder.json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nCould not read \"" + (dir / "folder.json").string() +
                         "\": Is a directory.\n");
}

TEST(UpdateCommand, ASourcePathThatIsNoRegularFileFailsAtOnce) {
  TestDir dir;
  // Opening a FIFO for reading waits for a writer, and none ever comes here. /dev/zero is the
  // opposite trap: it opens at once but has no end, so reading it whole would not finish.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  // Each pair is the argument and the path the message shows. The relative one is expected with
  // the test folder in front, the absolute one as given.
  const std::pair<std::string, std::string> cases[] = {{"pipe.json", (dir / "pipe.json").string()},
                                                       {"/dev/zero", "/dev/zero"}};
  for (const auto& [argument, shown] : cases) {
    SCOPED_TRACE(argument);
    RunResult run = runFeedsmith({"update", argument}, dir.path());  // a FIFO would block a plain open
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "\u274C Unable to update source.\nCould not read \"" + shown + "\": it is not a regular file.\n");
    EXPECT_EQ(run.err, "");
  }
}

// Root reads any file whatever its permission bits, so as root the binary is run
// by a child that has become the unprivileged user "nobody" first.
RunResult runUnprivileged(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  // Without root the permission bits already apply to this process, so no child is needed.
  if (geteuid() != 0) return runFeedsmith(args, dir);
  // The child has its own copy of memory, so its result has to come back through a pipe.
  int channel[2];
  if (pipe(channel) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    RunResult run;
    // The group has to change first: once the user is no longer root, the process may not switch
    // its group. If either call fails, the binary is not run and the default result is reported.
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      // An exception must not leave this block, or it would unwind into the test framework inside
      // the child and carry on there as a second copy of the test program.
      try {
        run = runFeedsmith(args, dir);
      } catch (...) {
      }
    }
    // The status takes the first line and the output all the rest, for example "1", a newline and
    // then the printed text. The error stream is not passed on, so callers cannot check it.
    std::string report = std::to_string(run.status) + "\n" + run.out;
    ssize_t ignored = write(channel[1], report.data(), report.size());
    (void)ignored;
    _exit(0);  // the child must not run the rest of the test program
  }
  // The parent has to close its own write end. While any copy is open, read() does not report the
  // end and the loop below would hang.
  close(channel[1]);
  std::string report;
  char buffer[4096];
  // Reading comes before waitpid: a pipe holds a limited amount, and a child blocked on writing a
  // long report would never exit while the parent waited for it.
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  close(channel[0]);
  waitpid(child, nullptr, 0);
  RunResult run;
  // The first newline ends the status; later ones belong to the output. Without any newline the
  // child sent no usable report, and the default result is returned.
  std::size_t newline = report.find('\n');
  if (newline == std::string::npos) return run;
  run.status = std::stoi(report.substr(0, newline));
  run.out = report.substr(newline + 1);
  return run;
}

TEST(UpdateCommand, AFileWithoutReadPermissionFailsAndStaysAsItWas) {
  TestDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // so "nobody" may enter it
  writeFile(dir / "locked.json", kHandEdited);
  // With no bits set, the owner is refused as well, so the test works both as an ordinary user and
  // through the unprivileged child.
  std::filesystem::permissions(dir / "locked.json", std::filesystem::perms::none);
  RunResult run = runUnprivileged({"update", "locked.json", "--name", "x"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nCould not read \"" + (dir / "locked.json").string() +
                         "\": Permission denied.\n");
  // Reading has to be allowed again before the check, or this process could not open the file
  // itself when it is not root.
  std::filesystem::permissions(dir / "locked.json", std::filesystem::perms::owner_read);
  EXPECT_EQ(readFile(dir / "locked.json"), kHandEdited);
}

TEST(UpdateCommand, AMalformedDocumentFailsAndStaysByteForByte) {
  const struct {
    std::string what;
    // The two deep cases are closed properly and are refused for their depth, or for the top-level
    // array. They also check that nesting does not exhaust the stack: the run must end with status
    // 1 and a message, not with a crash.
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"truncated", "{\"name\": \"x\", "},
      {"trailing text", "{\"name\": \"x\"} {}"},
      {"comment", "{\"name\": \"x\" /* note */}"},
      {"top-level array", "[{\"name\": \"x\"}]"},
      {"top-level text", "\"a source\""},
      {"top-level null", "null"},
      {"invalid UTF-8", "{\"name\": \"\xFF\"}"},
      {"nested far too deep", std::string(100000, '[') + std::string(100000, ']')},
      {"deep inside an object", "{\"name\": \"x\", \"deep\": " + std::string(5000, '[') + std::string(5000, ']') + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    writeFile(dir / "source.json", c.text);
    RunResult run = runFeedsmith({"update", "source.json", "--name", "New"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(firstLine(run.out), "\u274C Unable to update source.");
    // The wording depends on the kind of error, so only its shape is checked: something after the
    // first line, and exactly one line of it.
    std::string message = run.out.substr(run.out.find('\n') + 1);
    EXPECT_GT(message.size(), 1u);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << run.out;
    EXPECT_EQ(readFile(dir / "source.json"), c.text);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"source.json"});
  }
}

// A file-size limit (how a full disk is simulated) must fail the write like any
// other write error, not kill the run and leave the half-written temporary file.
TEST(UpdateCommand, AFileSizeLimitFailsTheWriteAndLeavesTheOldFile) {
  TestDir dir;
  // With more than 20000 bytes the rewritten source cannot fit under the limit of 8192 set below.
  // The file is written first, because the limit applies to this process too.
  const std::string text = "{\"name\": \"Old\", \"description\": \"" + std::string(20000, 'x') + "\"}";
  writeFile(dir / "source.json", text);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered. An unprivileged process can raise that again up to the hard
  // limit, whereas a lowered hard limit could not be undone.
  struct rlimit limited = saved;
  limited.rlim_cur = 8192;                   // room for what the run prints, not for the rewritten source
  // The default action of SIGXFSZ is to end the process. An ignored signal would stay ignored in
  // the started program, and the test would then pass without the program handling the signal
  // itself.
  auto previous = signal(SIGXFSZ, SIG_DFL);  // the child starts with what a shell gives it
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  RunResult run = runFeedsmith({"update", "source.json", "--name", "New"}, dir.path());
  // The limit and the signal are restored before the checks, so that whatever the test program
  // writes next is not cut off.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nCould not write \"" + (dir / "source.json").string() +
                         "\": File too large.\n");
  EXPECT_EQ(readFile(dir / "source.json"), text);
  // The partly written temporary file must be gone, with the old source as the sole entry.
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"source.json"});
}

// Shapes that only matter once an app is merged: the import succeeds, the merge
// refuses the document, and the file stays as it was.
TEST(UpdateCommand, ADocumentTheAppCannotBeMergedIntoFailsAndStaysByteForByte) {
  TestDir dir;
  // One package serves all the cases; only source.json is written anew for each. The listed apps
  // use the package's identifier with the same letter case, so the merge gets as far as their
  // versions.
  writeExampleIpa(dir / "Notes.ipa");  // com.Example.Notes 2.1
  const struct {
    std::string text;
    // Positions in these messages count from 1, so the first element is "app 1" or "version 1". A
    // version given as the number 2.1 is refused, although its text equals the package's version.
    std::string message;
  } cases[] = {
      {R"({"apps": {}})", R"(The source's "apps" member is not an array.)"},
      {R"({"apps": "none"})", R"(The source's "apps" member is not an array.)"},
      {R"({"apps": [{"bundleIdentifier": 7}]})",
       R"(The "bundleIdentifier" of app 1 in the source's "apps" is a number, not a string.)"},
      {R"({"apps": [{"bundleIdentifier": "com.Example.Notes", "versions": {}}]})",
       R"(The app "com.Example.Notes" in the source has no "versions" array.)"},
      {R"({"apps": [{"bundleIdentifier": "com.Example.Notes", "versions": [{"version": 2.1}]}]})",
       R"(The "version" of version 1 of the app "com.Example.Notes" in the source is a number, not a string.)"},
      {R"({"apps": [{"bundleIdentifier": "com.Example.Notes", "versions": [{"version": "2.1", "buildVersion": 0}]}]})",
       R"(The "buildVersion" of version 1 of the app "com.Example.Notes" in the source is a number, not a string.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(dir / "source.json", c.text);
    // --name could be applied to each of these documents, so an unchanged file shows that a
    // refused merge discards the source options as well.
    RunResult run = runFeedsmith({"update", "source.json", "--ipa", "Notes.ipa", "--name", "New"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "\u274C Unable to update source.\n" + c.message + "\n");
    EXPECT_EQ(readFile(dir / "source.json"), c.text);
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"Notes.ipa", "source.json"}));
  }
}

TEST(UpdateCommand, AFailedImportLeavesTheSourceAlone) {
  TestDir dir;
  writeFile(dir / "source.json", kHandEdited);
  // The package does not exist, so the import itself fails. The valid --name must not reach the
  // file in that case either.
  RunResult run = runFeedsmith({"update", "source.json", "--ipa", "Missing.ipa", "--name", "New"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(firstLine(run.out), "\u274C Unable to update source.");
  EXPECT_EQ(readFile(dir / "source.json"), kHandEdited);
}

// Every way a number can be spelled, at both ends of the ranges the library's number types hold.
const std::vector<std::string> kNumberSpellings = {
    "0",
    "-0",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775808",
    "-9223372036854775809",
    "123456789012345678901234567890",
    "-123456789012345678901234567890",
    "1.0",
    "1.50",
    "-0.0",
    "2.5",
    "1e2",
    "1E+2",
    "1.5E+3",
    "1E-400",
    "0.1000000000000000055511151231257827",
    "4.9406564584124654e-324",
};

// The spellings as an array in the layout feedsmith writes, its elements indented by `indent` and two more spaces.
std::string spelledArray(const std::string& indent) {
  std::string text = "[";
  // The text starts as "[", so a size of 1 marks the first element, which gets a newline without a
  // comma. With an indent of two spaces each number stands on its own line behind four.
  for (const std::string& number : kNumberSpellings) text += (text.size() > 1 ? ",\n" : "\n") + indent + "  " + number;
  return text + "\n" + indent + "]";
}

TEST(UpdateCommand, EveryNumberInAMemberItDoesNotOwnKeepsItsText) {
  TestDir dir;
  // One function builds both the input and the expected output, so the two differ in the name
  // alone. The indents match the depth of each array, two spaces for "ids" and six for "scores",
  // because the result is compared byte for byte.
  auto source = [](const std::string& name) {
    return "{\n  \"name\": \"" + name + "\",\n  \"ids\": " + spelledArray("  ") +
           ",\n  \"apps\": [\n    {\n      \"bundleIdentifier\": \"com.example.a\",\n      \"scores\": " +
           spelledArray("      ") + ",\n      \"rank\": -0\n    }\n  ]\n}";
  };
  writeFile(dir / "source.json", source("Old"));
  RunResult run = runFeedsmith({"update", "source.json", "--name", "New"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  // Parsing both sides would hide what is tested here: 1.50 and 1.5, or 1e2 and 100.0, are equal
  // as numbers.
  EXPECT_EQ(readFile(dir / "source.json"), source("New"));
}

// With a package the merge moves and rebuilds the listed app; what it does not
// own keeps its text there too, and what it owns takes the package's value.
TEST(UpdateCommand, AnImportKeepsTheTextOfEveryNumberItDoesNotOwn) {
  TestDir dir;
  writeExampleIpa(dir / "Notes.ipa");  // com.Example.Notes 2.1 (45)
  // No indent, because the checks below render each array by itself, starting at the left margin.
  const std::string numbers = spelledArray("");
  // Version 2.1 with build 45 is the one the package holds, so its size is replaced while its
  // "downloads" must survive. Version 1.0 is not touched by the import and must keep its size too.
  writeFile(dir / "source.json",
            R"({"name": "S", "rank": -0, "apps": [{"bundleIdentifier": "com.Example.Notes", "rating": 1.50, )"
            R"("versions": [{"version": "2.1", "buildVersion": "45", "size": 123456789012345678901234567890, )"
            R"("downloads": )" +
                numbers + R"(}, {"version": "1.0", "size": 1E2, "counts": )" + numbers + "}]}]}");
  RunResult run = runFeedsmith({"update", "source.json", "--ipa", "Notes.ipa"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;

  // The numbers are checked through the program's own document type, which can give back their
  // text. The document is kept in a variable because the references below point into it.
  const json::Document document = parsedSourceDocument(readFile(dir / "source.json"));
  const json::Value& written = document.root();
  const json::Value& app = (*written.find("apps"))[0];
  const json::Value& versions = *app.find("versions");
  EXPECT_EQ(renderDocument(*written.find("rank")), "-0");
  EXPECT_EQ(renderDocument(*app.find("rating")), "1.50");
  EXPECT_EQ(renderDocument(*versions[0].find("downloads")), numbers);
  EXPECT_EQ(renderDocument(*versions[1].find("counts")), numbers);
  EXPECT_EQ(renderDocument(*versions[1].find("size")), "1E2");  // not the imported version's
  // The long number written above gives way to the package's file size in bytes. Finding it at
  // index 0 also shows that the imported version stays ahead of 1.0.
  EXPECT_EQ(versions[0].find("size")->text(), std::to_string(std::filesystem::file_size(dir / "Notes.ipa")));
}

}  // namespace
}  // namespace feedsmith::testing
