// The source file an update reaches and reads, through the built binary: the
// file the system reaches through a link and "..", files that are not one clean
// JSON object (left byte for byte as they were), the owner kept, and a run that
// waits for another one holding the file, naming it, and gives up at its
// --lock-timeout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/cli_support.h"
#include "util/file_io.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// How a run names this test process, which holds the lock in the tests below.
std::string testHolder() {
  // On Linux this file holds the process name followed by a newline. The newline has to go,
  // because the expected text continues on the same line, as in "name (process 123)".
  std::string name = readFile("/proc/self/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name + " (process " + std::to_string(::getpid()) + ")";
}

TEST(SourceFile, UpdateRefusesWhatIsNotOneCleanObjectAndLeavesItAlone) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"data after a NUL", "{\"name\":\"Mine\",\"apps\":[]}\0{\"more\":\"data\"}"s,
       "The source file is not valid JSON: unexpected byte 0x00 after the object at line 1, column 26."},
      {"a repeated key", "{\"name\":\"A\",\"apps\":[{\"bundleIdentifier\":\"x\",\n\"bundleIdentifier\":\"y\"}]}",
       "The source file has the key \"bundleIdentifier\" twice in one object; the second is "
       "\"/apps/0/bundleIdentifier\" at line 2, column 18."},
      {"a package passed by mistake", "PK\x03\x04\x14\0\0\0\x08\0"s + std::string(300000, '\x5A'),
       "The source file is not a JSON object: it begins with \"P\", not \"{\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    writeFile(dir / "s.json", c.bytes);
    RunResult run = runFeedsmith({"update", "s.json", "--name", "Changed"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "\u274C Unable to update source.\n" + c.message + "\n");
    EXPECT_EQ(run.err, "");
    // Comparing the whole content also covers the bytes after the NUL and the 300010 bytes of the
    // package case.
    EXPECT_EQ(readFile(dir / "s.json"), c.bytes);
    // The listing shows that no temporary or lock file stays behind after a refusal.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"s.json"});
  }
}

// The system resolves "pub" to site/pub first and applies ".." to that, which gives
// site/source.json. Shortening "pub/.." as text would give the source.json beside the link, so
// that file exists as a decoy and must keep its content.
TEST(SourceFile, UpdateEditsTheFileTheSystemReachesThroughALink) {
  TestDir dir;
  fs::create_directories(dir / "site/pub");
  fs::create_directory_symlink(dir / "site/pub", dir / "pub");
  writeFile(dir / "site/source.json", R"({"name":"Reached"})");
  writeFile(dir / "source.json", R"({"name":"Beside the link"})");

  RunResult run = runFeedsmith({"update", "pub/../source.json", "--name", "Changed"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "\u2705 Modified source at " + shown(dir / "site/source.json") + "\n");
  EXPECT_EQ(readFile(dir / "site/source.json"), R"({"name":"Changed"})");
  EXPECT_EQ(readFile(dir / "source.json"), R"({"name":"Beside the link"})");
}

TEST(SourceFile, UpdateByRootKeepsTheOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TestDir dir;
  writeFile(dir / "s.json", R"({"name":"Served"})");
  // The file is handed to an account other than the one running the update. If the update left
  // root as owner, the checks below would see 0 instead of 65534.
  ASSERT_EQ(::chown((dir / "s.json").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((dir / "s.json").c_str(), 0640), 0);
  RunResult run = runFeedsmith({"update", "s.json", "--subtitle", "x"}, dir.path());
  // A failed run would leave the file alone and the ownership checks would then pass for no
  // reason, so the test stops here on failure.
  ASSERT_EQ(run.status, 0) << run.out;
  struct stat info {};
  ASSERT_EQ(::stat((dir / "s.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  // The mask drops the file type bits of st_mode and keeps the permission bits, including setuid,
  // setgid and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(SourceFile, ARunWaitsForTheOneHoldingTheFileAndSaysSoOnce) {
  struct Case {
    std::vector<std::string> args;
    std::string written;
  } cases[] = {
      {{"update", "s.json", "--subtitle", "Waited"}, "\"subtitle\":\"Waited\""},
      {{"new", "-o", "s.json", "--force", "--name", "Fresh"}, "\"name\": \"Fresh\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TestDir dir;
    writeFile(dir / "s.json", R"({"name":"Held"})");
    // A flock belongs to the open file description and lasts until every duplicate descriptor is
    // closed. O_CLOEXEC keeps a started program from inheriting one and holding the lock itself.
    FileDescriptor holder(::open((dir / "s.json").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

    // The run goes on another thread because this one must keep the lock for a while and then
    // release it. The captured references stay valid, since get() is called within the same
    // iteration.
    auto run = std::async(std::launch::async, [&] { return runFeedsmith(c.args, dir.path()); });
    // A timeout here means the run is still blocked. 1600 ms is also past the second after which a
    // wait is announced.
    ASSERT_EQ(run.wait_for(std::chrono::milliseconds(1600)), std::future_status::timeout);
    EXPECT_EQ(readFile(dir / "s.json"), R"({"name":"Held"})");
    // The lock has to be released before get(), which would otherwise wait for a run that is
    // itself waiting for this process.
    holder = FileDescriptor();

    RunResult result = run.get();
    EXPECT_EQ(result.status, 0) << result.out;
    // Equality, rather than a search, is what proves that the notice is printed one time.
    EXPECT_EQ(result.err, "Waiting for " + testHolder() + " to finish with " + shown(dir / "s.json") + "\u2026\n");
    EXPECT_NE(readFile(dir / "s.json").find(c.written), std::string::npos);
  }
}

TEST(SourceFile, ARunGivesUpWaitingOnceItsLockTimeoutRunsOut) {
  struct Case {
    std::vector<std::string> args;
    std::string failureLine;
    // The limit as the message spells it: the given number without padding, so "0.25" gives "0.25
    // seconds" and 0 gives "0 seconds".
    std::string waited;
  } cases[] = {
      {{"update", "s.json", "--subtitle", "Late", "--lock-timeout", "1.5"},
       "\u274C Unable to update source.",
       "1.5 seconds"},
      {{"new", "-o", "s.json", "--force", "--lock-timeout=0"}, "\u274C Unable to generate source.", "0 seconds"},
      {{"news", "remove", "s.json", "--id", "old", "--lock-timeout", "0.25"},
       "\u274C Unable to update source.",
       "0.25 seconds"},
      {{"remove", "s.json", "--bundle-id", "com.a", "--lock-timeout", "0.5"},
       "\u274C Unable to update source.",
       "0.5 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TestDir dir;
    writeFile(dir / "s.json", R"({"name":"Held"})");
    FileDescriptor holder(::open((dir / "s.json").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

    // The lock is held until the iteration ends, so this run can finish only by giving up. That is
    // why a plain blocking call is enough here.
    RunResult result = runFeedsmith(c.args, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.failureLine + "\nGave up after " + c.waited + " waiting for " + testHolder() +
                              " to finish with \"" + (dir / "s.json").string() + "\".\n");
    // Only a wait of more than a second is announced.
    const std::string waiting = "Waiting for " + testHolder() + " to finish with " + shown(dir / "s.json") + "\u2026\n";
    EXPECT_EQ(result.err, c.waited == "1.5 seconds" ? waiting : "");
    // This matters most for "new --force", which is allowed to replace the file but must not do so
    // without the lock.
    EXPECT_EQ(readFile(dir / "s.json"), R"({"name":"Held"})");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"s.json"});
  }
}

}  // namespace
}  // namespace feedsmith::testing
