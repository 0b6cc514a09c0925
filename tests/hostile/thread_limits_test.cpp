// Runs under a limit on tasks (RLIMIT_NPROC, as `prlimit --nproc` sets it),
// end to end: the tool's threads are refused one after another as the limit
// falls. Where the work can run on the calling thread the run carries on and
// writes what an unlimited run writes; where it cannot (the interrupt watcher),
// the run fails with the two lines. Either way it removes what it made.
//
// The limit counts every process and thread of the run's user and never binds
// root, so as root the runs are made as a user number of their own, which no
// other process (another test's run as nobody, say) shares; as a plain user,
// that user's own processes count too, which only lowers the threads the run gets.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"
#include "fixtures/image_builder.h"
#include "fixtures/launch.h"
#include "fixtures/sanitizers.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kCannotStart = 126;  // launch(): the child could not take on the user or the limit

// One package for every run, so that runs can be compared byte for byte (each build of it differs).
const std::string& examplePackage() {
  static const std::string bytes = [] {
    TestDir dir;
    writeExampleIpa(dir / "App.ipa");
    return readFile(dir / "App.ipa");
  }();
  return bytes;
}

// Screenshots and the package, served from this process, which no limit binds.
class Server {
 public:
  Server() {
    server_.Get(R"(/shot(\d+).png)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(pngImage(3, std::stoul(req.matches[1])), "image/png");
    });
    server_.Get("/App.ipa", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(examplePackage(), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A folder the run's user may work in, with its own TMPDIR.
struct Workspace {
  TestDir dir;
  fs::path tmp = dir / "tmp";
  Workspace() {
    fs::create_directory(tmp);
    for (const fs::path& folder : {dir.path(), tmp}) ::chmod(folder.c_str(), 0777);
    writeFile(dir / "App.ipa", examplePackage());
    ::chmod((dir / "App.ipa").c_str(), 0644);
  }
  // `user` tells the tests apart: each runs as its own user.
  LaunchResult run(const std::vector<std::string>& args, rlim_t tasks, uid_t user) const {
    Launch how{.args = args,
               .dir = dir.path(),
               .environment = {{"TMPDIR", tmp.string()}, {"NO_PROXY", "127.0.0.1"}},
               .taskLimit = tasks};
    // The leak check at exit runs on a thread of its own, which the limit refuses too.
    if (kAddressSanitizer && tasks != RLIM_INFINITY) {
      const char* options = std::getenv("ASAN_OPTIONS");
      how.environment["ASAN_OPTIONS"] = std::string(options != nullptr ? options : "") + ":detect_leaks=0";
    }
    if (::geteuid() == 0) how.user = 3'000'000'000u + static_cast<uid_t>(::getpid()) * 2 + user;
    return launch(how);
  }
  // What the run left besides the given files.
  std::vector<std::string> leftOver() const {
    std::vector<std::string> names = entriesOf(dir.path());
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp)) names.push_back(entry.path().string());
    return names;
  }
};

TEST(ThreadLimits, ARunThatCanDoWithoutAThreadWritesWhatAnUnlimitedRunWrites) {
  Server server;
  const std::vector<std::vector<std::string>> commands = {
      // The digest beside the unpacking and its reader, and the image workers.
      {"new", "--ipa", "App.ipa", "-o", "s.json", "--app-screenshots", server.url("/shot4.png"), "--app-screenshots",
       server.url("/shot7.png")},
      // A fetched package's writer and hasher.
      {"new", "--ipa", server.url("/App.ipa"), "-o", "s.json"},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[2]);
    // Fixed, so that only what the threads do could differ: a colour is picked at random, the date is now.
    for (const char* fixed : {"--app-tint-color", "FF9500", "--version-date", "2024-05-01"}) args.push_back(fixed);
    Workspace unlimited;
    LaunchResult expected = unlimited.run(args, RLIM_INFINITY, 0);
    if (expected.status == kCannotStart) GTEST_SKIP() << "the runs cannot take on a user of their own";
    ASSERT_EQ(expected.status, 0) << expected.out << expected.err;
    // 2: the interrupt watcher alone; then one more thread at a time.
    for (rlim_t tasks : {2, 3, 4, 5}) {
      SCOPED_TRACE(tasks);
      Workspace limited;
      LaunchResult run = limited.run(args, tasks, 0);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(run.err, expected.err);
      EXPECT_EQ(readFile(limited.dir / "s.json"), readFile(unlimited.dir / "s.json"));
      EXPECT_EQ(limited.leftOver(), (std::vector<std::string>{"App.ipa", "s.json", "tmp"}));
    }
  }
}

TEST(ThreadLimits, WithoutTheInterruptWatcherEveryCommandFailsInItsOwnWords) {
  const std::string refused = "Could not start a worker thread: Resource temporarily unavailable.";
  const std::string source = "{\"name\": \"Mine\", \"apps\": []}";
  const struct {
    std::vector<std::string> args;
    std::string firstLine;  // empty: the JSON report
  } cases[] = {
      {{"new", "--ipa", "App.ipa", "-o", "s.json"}, "\u274C Unable to generate source."},
      {{"update", "s.json", "--ipa", "App.ipa"}, "\u274C Unable to update source."},
      {{"verify", "s.json", "--ipa", "App.ipa"}, "\u274C Unable to verify source."},
      {{"verify", "s.json", "--format", "json"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    Workspace w;
    writeFile(w.dir / "s.json", source);
    LaunchResult run = w.run(c.args, 1, 1);
    if (run.status == kCannotStart) GTEST_SKIP() << "the runs cannot take on a user of their own";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    if (c.firstLine.empty()) {
      nlohmann::json report = nlohmann::json::parse(run.out);
      ASSERT_EQ(report.size(), 1u) << run.out;
      EXPECT_EQ(report[0]["severity"], "error");
      EXPECT_EQ(report[0]["message"], refused);
    } else {
      EXPECT_EQ(run.out, c.firstLine + "\n" + refused + "\n");
    }
    EXPECT_EQ(readFile(w.dir / "s.json"), source);
    EXPECT_EQ(w.leftOver(), (std::vector<std::string>{"App.ipa", "s.json", "tmp"}));
  }
}

}  // namespace
}  // namespace feedsmith::testing
