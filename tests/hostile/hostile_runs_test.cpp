// Runs that the surroundings make hostile, end to end: text from a package
// or a source file that would drive the terminal, failures that must stay
// two lines, memory running out, standard output that cannot be written, a
// log that is not a file, and working folders nobody may write to.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/sanitizers.h"
#include "fixtures/example_app.h"
#include "fixtures/ipa_builder.h"
#include "fixtures/launch.h"
#include "fixtures/plist_builder.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;

// True when `text` is valid UTF-8 and holds no control character but the line breaks.
bool printsSafely(const std::string& text) {
  // `i` moves on by a whole character at a time, so at the top of the loop it stands on a byte
  // that must begin one.
  for (std::size_t i = 0; i < text.size();) {
    // Unsigned, because a byte of 0x80 or more could be negative as a plain char and would then
    // pass for a control character below.
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return false;
    // The high bits of the first byte give the character's length: 0x41 gives 1, 0xC2 gives 2,
    // 0xE2 gives 3 and 0xF0 gives 4. A continuation byte such as 0x9B fits none of the patterns,
    // gets 0 and is refused.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A character cut off by the end of the text is refused here, before the loop below would read
    // past it.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    // U+0080 to U+009F are written as C2 80 to C2 9F, so C2 9B is refused while C2 A0 is let
    // through.
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;  // C1
    i += length;
  }
  return true;
}

// Counts line breaks, so a last line without one is not included.
std::size_t lineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

struct Workspace {
  TestDir dir;
  fs::path tmp = dir / "tmp";
  Workspace() { fs::create_directory(tmp); }
  LaunchResult run(std::vector<std::string> args, Output output = Output::captured,
                   std::map<std::string, std::string> environment = {}) {
    // `emplace` leaves an existing key alone: a test that passes its own TMPDIR keeps it, and the
    // others get the workspace's folder.
    environment.emplace("TMPDIR", tmp.string());
    return launch(
        {.args = std::move(args), .dir = dir.path(), .environment = std::move(environment), .output = output});
  }
};

// A package whose app name holds a NUL, which only a hand-assembled Info.plist can carry.
std::string packageNamed(const std::string& name) {
  const std::vector<std::pair<std::string, std::string>> info = {{"CFBundleIdentifier", "com.example.notes"},
                                                                 {"CFBundleExecutable", "Notes"},
                                                                 {"CFBundleName", name},
                                                                 {"CFBundleShortVersionString", "1.0"},
                                                                 {"CFBundleVersion", "1"},
                                                                 {"MinimumOSVersion", "15.0"},
                                                                 {"CFBundlePackageType", "APPL"}};
  RawBinaryPlist plist;
  std::vector<std::uint16_t> keys, values;
  for (const auto& [key, value] : info) {
    // The index is taken before the object is added, so it is the place the object is about to
    // get. The seven pairs fill 0 to 13, with keys at even and values at odd places.
    keys.push_back(static_cast<std::uint16_t>(plist.objects.size()));
    plist.objects.push_back(bplistAscii(key));
    values.push_back(static_cast<std::uint16_t>(plist.objects.size()));
    plist.objects.push_back(bplistAscii(value));
  }
  // Again taken before the addition: after fourteen strings the dictionary is object 14, and the
  // reader must start there, not at the first key.
  plist.top = plist.objects.size();
  plist.objects.push_back(bplistDict(keys, values));
  IpaContents ipa;
  ipa.appFolder = "Notes.app";
  ipa.app.infoBytes = assembleBinaryPlist(plist);
  ipa.app.executable = "not a Mach-O";
  return ipaBytes(ipa);
}

// Sequences that would set a terminal's title and clear its screen, then a line break and a check
// mark that would pass for a success line of the command's own.
const std::string kEvilName = "Evil\x1b]0;owned\x07\x1b[2J\n\u2705 Everything fine";

TEST(HostileRuns, ControlCharactersFromAPackageAreShownNotObeyed) {
  Workspace w;
  ExampleApp app;
  app.displayName = kEvilName;
  app.version = "2\xc2\x9b";  // U+009B, the one-byte CSI of 8-bit terminals
  writeExampleIpa(w.dir / "Evil.ipa", app);
  // Stops the test on failure, as the updates below need this source.
  ASSERT_EQ(w.run({"new", "-o", "s.json"}).status, 0);

  auto added = w.run({"update", "s.json", "--ipa", "Evil.ipa", "--version-download-url", "https://e.com/a.ipa"});
  EXPECT_EQ(added.status, 0) << added.out;
  // Control bytes appear as \x and two hex digits, the line break included, so the name cannot
  // begin a line of its own. The check mark is printable and stays as it is.
  EXPECT_EQ(firstLine(added.out),
            "\u2705 Added app Evil\\x1B]0;owned\\x07\\x1B[2J\\x0A\u2705 Everything fine to source at " +
                shown(w.dir / "s.json"));
  EXPECT_EQ(lineCount(added.out), 1u) << added.out;

  app.version = "3";
  app.build = "4\x7f";
  writeExampleIpa(w.dir / "Evil.ipa", app);
  auto updated = w.run({"update", "s.json", "--ipa", "Evil.ipa", "--version-download-url", "https://e.com/b.ipa"});
  EXPECT_EQ(firstLine(updated.out),
            "\u2705 Updated app Evil\\x1B]0;owned\\x07\\x1B[2J\\x0A\u2705 Everything fine "
            "to version 3 (4\\x7F) in source at " +
                shown(w.dir / "s.json"));
  EXPECT_TRUE(printsSafely(added.out + updated.out));

  // The file keeps the package's values exactly.
  auto source = nlohmann::ordered_json::parse(readFile(w.dir / "s.json"));
  EXPECT_EQ(source["apps"][0]["name"], kEvilName);
  // The update put version 3 in front, so the version of the first package is now at index 1.
  EXPECT_EQ(source["apps"][0]["versions"][1]["version"], "2\xc2\x9b");
}

TEST(HostileRuns, EveryFailureIsTwoSafeLines) {
  // `DIR` in an expected line stands for the workspace's path, which is known only once the case
  // runs. The columns count bytes: in the broken UTF-8 cases 0xE2 is byte 12 and the "(" that
  // should have continued it is byte 13, where the error is reported. The name with a NUL is
  // passed with its length, 6, since the literal alone would end after "No".
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string sourceText;  // written to s.json first, when not empty
    std::string package;     // Notes.ipa's bytes, written when not empty
    std::string secondLine;
  } cases[] = {
      {"a line break and an escape in a path",
       {"new", "--ipa", "no\nsuch\x1b[2J.ipa"},
       "",
       "",
       "Could not read \"DIR/no\\x0Asuch\\x1B[2J.ipa\": No such file or directory."},
      {"a curly quote where a value starts",
       {"update", "s.json"},
       "{\"name\": \u201cMine\u201d, \"apps\": []}",
       "",
       "The source file is not valid JSON: parse error at line 1, column 10: syntax error while parsing value - "
       "invalid literal; last read: '\"name\": \u201c'."},
      {"a number past a double's range",
       {"update", "s.json"},
       "{\"name\": \"Mine\",\n \"apps\": [],\n \"n\": 1e999}",
       "",
       "The source file is not valid JSON: number overflow parsing '1e999' at line 3, column 11."},
      {"broken UTF-8 in a string",
       {"update", "s.json"},
       "{\"name\": \"M\xe2\x28\xa1\", \"apps\": []}",
       "",
       "The source file is not valid JSON: parse error at line 1, column 13: syntax error while parsing value - "
       "invalid string: ill-formed UTF-8 byte; last read: '\"M\\xE2('."},
      {"an escape in the path verify reads",
       {"verify", "no\x1b[31mne.json"},
       "",
       "",
       "Could not read \"DIR/no\\x1B[31mne.json\": No such file or directory."},
      {"broken UTF-8 in a string verify reads",
       {"verify", "s.json"},
       "{\"name\": \"M\xe2\x28\xa1\", \"apps\": []}",
       "",
       "The source file is not valid JSON: parse error at line 1, column 13: syntax error while parsing value - "
       "invalid string: ill-formed UTF-8 byte; last read: '\"M\\xE2('."},
      {"a NUL in the file name derived from the app",
       {"new", "--ipa", "Notes.ipa"},
       "",
       packageNamed(std::string("No\0tes", 6)),
       "Could not write \"DIR/no\\x00tes_source.json\": the name contains a NUL byte."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    if (!c.sourceText.empty()) writeFile(w.dir / "s.json", c.sourceText);
    if (!c.package.empty()) writeFile(w.dir / "Notes.ipa", c.package);
    auto run = w.run(c.args);
    std::string expected = c.secondLine;
    // Replaces the first `DIR` and no other, so an expected line can name the folder once.
    if (auto at = expected.find("DIR"); at != std::string::npos) expected.replace(at, 3, w.dir.path().string());
    EXPECT_EQ(run.status, 1);
    // The first line is taken from the run itself, because its wording depends on the command. The
    // comparison still fixes the second line and allows nothing after it.
    EXPECT_EQ(run.out, firstLine(run.out) + "\n" + expected + "\n");
    EXPECT_TRUE(printsSafely(run.out)) << run.out;
    EXPECT_EQ(run.err, "");
    if (!c.sourceText.empty()) {
      // A failed update must leave the user's source as it was, byte for byte.
      EXPECT_EQ(readFile(w.dir / "s.json"), c.sourceText);
    }
    EXPECT_TRUE(fs::is_empty(w.tmp));
  }
}

TEST(HostileRuns, RunningOutOfMemorySaysWhatWasBeingDone) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
  Workspace w;
  // The text alone is 160 MiB, more than the 128 MiB of address space allowed below, so the run
  // cannot hold it however it is read.
  const std::string big = "{\"name\": \"Mine\", \"apps\": [], \"notes\": \"" + std::string(160 << 20, 'a') + "\"}";
  writeFile(w.dir / "s.json", big);
  const rlim_t limit = rlim_t{128} << 20;
  // An ordinary run under the same limit comes first; without it, a limit too low for the program
  // to start at all would look like the failure expected next.
  auto small = launch({.args = {"new", "-o", "small.json"}, .dir = w.dir.path(), .memoryLimit = limit});
  ASSERT_EQ(small.status, 0) << "the limit leaves no room for an ordinary run: " << small.out;

  auto run = launch({.args = {"update", "s.json"}, .dir = w.dir.path(), .memoryLimit = limit});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nOut of memory while reading the source \"" +
                         (w.dir / "s.json").string() + "\".\n");
  EXPECT_EQ(run.err, "");
  // The size is enough to show that the source was not cut short, and it avoids reading the big
  // file back.
  EXPECT_EQ(fs::file_size(w.dir / "s.json"), big.size());
}

TEST(HostileRuns, OutputThatCannotBeWrittenFailsTheRunButKeepsTheWork) {
  Workspace w;
  writeExampleIpa(w.dir / "Notes.ipa");
  auto full = w.run({"new", "-o", "o.json"}, Output::full);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Could not write to standard output: No space left on device.\n");
  // The source is written although its success message could not be, so a status of 1 does not
  // mean here that nothing was done.
  EXPECT_EQ(nlohmann::json::parse(readFile(w.dir / "o.json"))["name"], "My Korvane Source");

  auto help = w.run({"--help"}, Output::full);
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "Could not write to standard output: No space left on device.\n");

  // A closed pipe: the log's first line meets it mid-import, and the run must not die of SIGPIPE.
  auto piped = w.run({"new", "--ipa", "Notes.ipa", "-o", "p.json", "--version-date", "2024-05-01"}, Output::closedPipe,
                     {{"FEEDSMITH_LOG", "stderr"}});
  // A run ended by a signal has 128 plus the signal's number as its status: SIGPIPE, 13, would
  // show as 141.
  EXPECT_EQ(piped.status, 1) << "ended by signal " << piped.status - 128;
  EXPECT_TRUE(fs::exists(w.dir / "p.json"));
  EXPECT_TRUE(fs::is_empty(w.tmp));
}

TEST(HostileRuns, ALogThatIsNotAFileIsSkipped) {
  Workspace w;
  writeExampleIpa(w.dir / "Notes.ipa");
  // Opening a fifo for writing normally waits until someone opens it for reading, and here nobody
  // does. The deadline on the run turns such a wait into a failed check instead of a stuck test.
  ASSERT_EQ(::mkfifo((w.dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(w.dir / "folder");
  // The link shows that what counts is the kind of file at its end, not the link itself.
  fs::create_symlink(w.dir / "fifo", w.dir / "link-to-fifo");
  for (const char* target : {"fifo", "link-to-fifo", "folder", "/dev/null"}) {
    SCOPED_TRACE(target);
    // Without this, the file from the previous target would satisfy the check at the end of the
    // loop.
    fs::remove(w.dir / "out.json");
    auto run = launch({.args = {"new", "--ipa", "Notes.ipa", "-o", "out.json", "--version-date", "2024-05-01"},
                       .dir = w.dir.path(),
                       .environment = {{"TMPDIR", w.tmp.string()}, {"FEEDSMITH_LOG", target}},
                       .deadline = std::chrono::seconds(20)});
    EXPECT_FALSE(run.hung) << "the run waited for the log";
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(w.dir / "out.json"));
  }
  EXPECT_TRUE(fs::is_directory(w.dir / "folder") && fs::is_empty(w.dir / "folder"));
}

// A log in a folder that is not there is said once, whatever the run logs, and the run goes on.
TEST(HostileRuns, ALogInAMissingFolderIsSaidOnce) {
  Workspace w;
  writeExampleIpa(w.dir / "Notes.ipa");
  // An ordinary file used as the log's parent: the path exists, yet nothing can be created below
  // it.
  testing::writeFile(w.dir / "file", "");
  const struct {
    std::string target, folder;
  } cases[] = {
      {(w.dir / "missing" / "log").string(), (w.dir / "missing").string()},
      {(w.dir / "file" / "log").string(), (w.dir / "file").string()},  // a file is no folder either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    fs::remove(w.dir / "out.json");
    auto run = launch({.args = {"new", "--ipa", "Notes.ipa", "-o", "out.json", "--version-date", "2024-05-01"},
                       .dir = w.dir.path(),
                       .environment = {{"TMPDIR", w.tmp.string()}, {"FEEDSMITH_LOG", c.target}},
                       .deadline = std::chrono::seconds(20)});
    EXPECT_EQ(run.status, 0) << run.out;
    // The whole of standard error is compared, so a second warning from a later log line would
    // fail the test.
    EXPECT_EQ(run.err, "\u26A0\uFE0F FEEDSMITH_LOG names a file in a folder that does not exist (" + c.folder +
                           "): the log goes to the system log only.\n");
    EXPECT_TRUE(fs::exists(w.dir / "out.json"));
  }
  // The run must not create the missing folder to make room for its log.
  EXPECT_FALSE(fs::exists(w.dir / "missing"));
}

TEST(HostileRuns, TheTemporaryFolderFallsBackToTmpdirThenTmp) {
  // Permission bits do not hold root back, so the read-only folders below mean something only to
  // another user, and only root can start a run as one.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the import as another user";
  // TMPDIR on another file system than the working folder, as in the report: /dev/shm is a tmpfs.
  struct stat shm {
  }, here{};
  TestDir dir;
  // Equal device numbers mean that both paths are on one file system, and then the test could not
  // show that a temporary folder on another one works.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no /dev/shm on a file system of its own";
  ::chmod(dir.path().c_str(), 0755);
  fs::create_directory(dir / "work");
  fs::create_directory(dir / "out");
  ::chmod((dir / "work").c_str(), 0555);  // read-only for the run's user
  ::chmod((dir / "out").c_str(), 0777);
  writeExampleIpa(dir / "Notes.ipa");
  ::chmod((dir / "Notes.ipa").c_str(), 0644);

  std::string shmPattern = "/dev/shm/feedsmith-test-XXXXXX";
  // `mkdtemp` writes the name it chose over the X's in the string, so the path must be taken from
  // `shmPattern` after this call.
  ASSERT_NE(::mkdtemp(shmPattern.data()), nullptr);
  const fs::path tmpdir = shmPattern;
  // The mode is set explicitly because `mkdtemp` makes a folder that its owner alone can enter,
  // and here that is root. The trace prints the modes in decimal: 511 for 0777 and 365 for 0555.
  for (mode_t mode : {0777, 0555}) {  // writable: TMPDIR is used; not writable: /tmp is
    SCOPED_TRACE(mode);
    ::chmod(tmpdir.c_str(), mode);
    fs::remove(dir / "out" / "s.json");
    // The paths are absolute because the run starts in `work`, which holds neither the package nor
    // the output folder.
    auto run = launch({.args = {"new", "--ipa", (dir / "Notes.ipa").string(), "-o", (dir / "out" / "s.json").string()},
                       .dir = dir / "work",
                       .environment = {{"TMPDIR", tmpdir.string()}},
                       .user = kNobody});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(dir / "out" / "s.json"));
    EXPECT_TRUE(fs::is_empty(dir / "work"));
    // Checked for both modes: a TMPDIR that was used must be emptied again, and one that could not
    // be written to must have stayed empty.
    EXPECT_TRUE(fs::is_empty(tmpdir));
  }
  // This folder is outside `dir`, so it has to be removed by hand.
  fs::remove_all(tmpdir);
}

}  // namespace
}  // namespace feedsmith::testing
