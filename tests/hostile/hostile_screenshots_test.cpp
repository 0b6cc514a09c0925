// Hostile screenshot servers, end to end: `feedsmith new --ipa` with a
// screenshot address on a server in this process (127.0.0.1) that redirects
// in a loop, redirects to a local file, stalls, never ends its body, or
// serves an image that claims absurd dimensions. Each run must end through
// the ordinary failure path, with the tool's own limits (ten redirects, http
// and https only, a limit on the time without progress, a cap on the body, image
// dimension limits), leave nothing in its temporary folder and write nothing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/sanitizers.h"
#include "fixtures/example_app.h"
#include "fixtures/image_builder.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A GIF that is valid so far and never finishes: comment extensions, one after another, each
// closed before the next opens, so no single record grows and only the cap on the body stops it.
const std::string kGifStart = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00!\xfe", 15);
const std::string kGifMore = std::string("\x01x\x00!\xfe", 5);

class HostileServer {
 public:
  HostileServer() {
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.Get("/to-file", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_redirect("file://" + fileTarget_);
    });
    server_.Get("/huge.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(withPngSize(pngImage(8, 8), 1'000'000, 1'000'000), "image/png");
    });
    // Headers, then nothing at all until the client gives up.
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/gif", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(kGifStart.data(), kGifStart.size());
        while (!stopping_ && sink.is_writable()) std::this_thread::sleep_for(50ms);
        return false;
      });
    });
    // Valid so far, forever, as fast as the client takes it.
    server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/gif", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(kGifStart.data(), kGifStart.size());
        static const std::string more = [] {
          std::string out;
          for (int i = 0; i < 13107; ++i) out += kGifMore;
          return out;
        }();
        return !stopping_ && sink.write(more.data(), more.size());
      });
    });
    // Small images, each after a moment, so that many transfers are under way together.
    server_.new_task_queue = [] { return new httplib::ThreadPool(24); };
    server_.Get(R"(/image/(\d+).png)", [](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(20ms);
      res.set_content(pngImage(std::stoul(req.matches[1]) + 1, 2), "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HostileServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  // Set by the test's thread, read by the server's: the request that links the two
  // travels through another process and a socket, which orders nothing in this one.
  void setFileTarget(const fs::path& path) {
    std::lock_guard lock(mutex_);
    fileTarget_ = path.string();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::mutex mutex_;
  std::string fileTarget_ = "/etc/hostname";
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Imports the example app with one screenshot at `path` and checks the failure end to end.
void expectScreenshotFailure(HostileServer& server, const std::string& path, const std::string& stallSeconds = "") {
  TestDir dir;
  fs::create_directory(dir / "tmp");
  writeExampleIpa(dir / "App.ipa");
  // A readable image where the file: redirect points, so following it would succeed.
  writeFile(dir / "image.png", pngImage(3, 3));
  server.setFileTarget(dir / "image.png");

  RunResult run = runFeedsmith(
      {"new", "--ipa", "App.ipa", "-o", "out.json", "--app-screenshots", server.url(path)}, dir.path(),
      {{"TMPDIR", (dir / "tmp").string()}, {"NO_PROXY", "127.0.0.1"}, {"FEEDSMITH_STALL_SECONDS", stallSeconds}});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(firstLine(run.out), "\u274C Unable to generate source.");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"App.ipa", "image.png", "tmp"}));
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the import left files in its temporary folder";
}

TEST(HostileScreenshots, RedirectsBodiesAndHeadersTheToolRefuses) {
  HostileServer server;
  for (const char* path : {"/loop", "/to-file", "/endless", "/huge.png"}) {
    SCOPED_TRACE(path);
    expectScreenshotFailure(server, path);
  }
}

// The stall limit, shortened from its minute to two seconds; the message is libcurl's.
TEST(HostileScreenshots, AServerThatStallsIsGivenUpOn) {
  HostileServer server;
  expectScreenshotFailure(server, "/stall", "2");
}

// Each transfer holds a socket and a spool file while it runs; the number at once
// is bounded, so a modest limit on open files is enough for any number of screenshots,
// and a limit too low for even that says so.
TEST(HostileScreenshots, ManyScreenshotsUnderALowLimitOnOpenFiles) {
  HostileServer server;
  TestDir dir;
  fs::create_directory(dir / "tmp");
  writeExampleIpa(dir / "App.ipa");
  LaunchOptions options;
  options.args = {"new", "--ipa", "App.ipa", "-o", "out.json"};
  for (int i = 0; i < 200; ++i) {
    options.args.push_back("--app-screenshots");
    options.args.push_back(server.url("/image/" + std::to_string(i) + ".png"));
  }
  options.workingDirectory = dir.path();
  options.environment = {{"TMPDIR", (dir / "tmp").string()}, {"NO_PROXY", "127.0.0.1"}};

  options.openFileLimit = 64;
  RunResult run = LaunchedFeedsmith(options).wait();
  ASSERT_EQ(run.status, 0) << run.out;
  auto shots = nlohmann::json::parse(readFile(dir / "out.json"))["apps"][0]["screenshots"];
  ASSERT_EQ(shots.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(shots[i]["width"], i + 1) << i;
  fs::remove(dir / "out.json");

  // The sanitizers' own checks need descriptors (they probe memory through a pipe) and misreport without them.
  if (kAddressSanitizer) GTEST_SKIP() << "a limit below what the transfers need is not run under the sanitizers";
  options.openFileLimit = 20;
  run = LaunchedFeedsmith(options).wait();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(firstLine(run.out), "❌ Unable to generate source.");
  EXPECT_TRUE(run.out.ends_with(": too many open files\n")) << run.out;
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"App.ipa", "tmp"}));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace feedsmith::testing
