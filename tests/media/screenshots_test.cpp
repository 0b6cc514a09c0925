// Screenshot downloads against a server on 127.0.0.1 in this process: order,
// concurrency, the first failure cancelling the rest, redirects, and bodies
// that are not images, never end or stall.
#include "media/screenshots.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "fixtures/image_builder.h"
#include "fixtures/test_dir.h"
#include "media/body_blocks.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A GIF that is valid so far and never finishes: a comment extension whose
// one-byte sub-blocks keep coming.
const std::string kGifStart = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00!\xfe", 15);
const std::string kGifMore = std::string("\x01x", 2);

// Longest any handler waits for something the test is supposed to cause.
constexpr auto kPatience = 5s;

class ImageServer {
 public:
  ImageServer() {
    // A proxy set in the environment must not see requests for this server.
    setenv("NO_PROXY", "127.0.0.1", 1);
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.Get(R"(/png/(\d+)x(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(testing::pngImage(std::stoul(req.matches[1]), std::stoul(req.matches[2])), "image/png");
    });
    // Answers only in its turn: /turn/<k>/<w>x<h> waits until k others have been answered.
    server_.Get(R"(/turn/(\d+)/(\d+)x(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int turn = std::stoi(req.matches[1]);
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, kPatience, [&] { return answered_ >= turn || stopping_; });
      ++answered_;
      changed_.notify_all();
      res.set_content(testing::pngImage(std::stoul(req.matches[2]), std::stoul(req.matches[3])), "image/png");
    });
    // Answers only once every expected request has arrived.
    server_.Get(R"(/barrier/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      ++arrived_;
      changed_.notify_all();
      if (changed_.wait_for(lock, kPatience, [&] { return arrived_ >= barrierCount_ || stopping_; }) && !stopping_)
        barrierReleased_ = true;
      res.set_content(testing::pngImage(10, 10), "image/png");
    });
    server_.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>Hello</body></html>", "text/html");
    });
    // A text page too, but only once the test is over.
    server_.Get("/late-text", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, kPatience, [&] { return stopping_.load(); });
      res.set_content("late text", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
    });
    // Passes the first look (it starts as a PNG does), then fails to decode.
    server_.Get("/missing-page", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(testing::pngImage(3, 4).substr(0, 40), "image/png");
    });
    server_.Get("/missing-but-png", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(testing::pngImage(3, 4), "image/png");
    });
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "image/png"); });
    server_.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      std::string png = testing::pngImage(40, 40);
      res.set_content(png.substr(0, png.size() / 2), "image/png");
    });
    server_.Get("/huge-header", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(testing::withPngSize(testing::pngImage(8, 8), 1'000'000, 1'000'000), "image/png");
    });
    server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      res.set_redirect(left == 0 ? "/png/7x9" : "/redirect/" + std::to_string(left - 1));
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.Get("/to-file",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    // Valid so far, forever, as fast as the client takes it.
    server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/gif", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(kGifStart.data(), kGifStart.size());
        std::string more;
        for (int i = 0; i < 4096; ++i) more += kGifMore;
        return !stopping_ && sink.write(more.data(), more.size());
      });
    });
    // Valid so far, a trickle until the client goes away. Its end is seen when the response
    // is released, however the server noticed the client leaving: cpp-httplib versions differ
    // in whether they ask the provider for more once the socket is closed.
    server_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "image/gif",
          [this](std::size_t offset, httplib::DataSink& sink) {
            const std::string& piece = offset == 0 ? kGifStart : kGifMore;
            if (stopping_ || !sink.write(piece.data(), piece.size())) return false;
            std::this_thread::sleep_for(20ms);
            return true;
          },
          [this](bool) {
            std::lock_guard lock(mutex_);
            hangEnded_ = true;
            changed_.notify_all();
          });
    });
    // Headers, then silence. (libcurl averages speed over a few seconds, so
    // silence from the first byte is what a short stall limit can see.)
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink&) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return stopping_.load(); });
        return false;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  ~ImageServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void expectRequests(int count) {
    std::lock_guard lock(mutex_);
    barrierCount_ = count;
  }
  bool barrierReleased() {
    std::lock_guard lock(mutex_);
    return barrierReleased_;
  }
  // True once the /hang response has ended because its client went away.
  bool waitForHangToEnd() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return hangEnded_; });
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stopping_ = false;
  int answered_ = 0;
  int arrived_ = 0;
  int barrierCount_ = 0;
  bool barrierReleased_ = false;
  bool hangEnded_ = false;
};

// The message of the NetworkError that measuring `addresses` throws.
std::string failureOf(const std::vector<std::string>& addresses, const ScreenshotLimits& limits = {}) {
  try {
    measureScreenshots(addresses, limits);
  } catch (const NetworkError& e) {
    return e.what();
  }
  return "(no error)";
}

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(MeasureScreenshots, ResultsKeepTheGivenOrderWhenDownloadsFinishOutOfOrder) {
  ImageServer server;
  // Answered in the order 3, 1, 2.
  const std::vector<std::string> addresses = {server.url("/turn/1/11x12"), server.url("/turn/2/21x22"),
                                              server.url("/turn/0/31x32")};
  std::vector<Screenshot> shots = measureScreenshots(addresses);
  ASSERT_EQ(shots.size(), 3u);
  const double expected[3][2] = {{11, 12}, {21, 22}, {31, 32}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shots[i].imageURL, addresses[i]);
    EXPECT_EQ(shots[i].width, expected[i][0]);
    EXPECT_EQ(shots[i].height, expected[i][1]);
  }
}

TEST(MeasureScreenshots, EveryDownloadIsInFlightAtOnce) {
  ImageServer server;
  constexpr int kCount = 6;
  server.expectRequests(kCount);
  std::vector<std::string> addresses;
  for (int i = 0; i < kCount; ++i) addresses.push_back(server.url("/barrier/" + std::to_string(i)));
  EXPECT_EQ(measureScreenshots(addresses).size(), std::size_t(kCount));
  // The server answered only because all requests were waiting together.
  EXPECT_TRUE(server.barrierReleased());
}

TEST(MeasureScreenshots, SameAddressTwiceRedirectsAndErrorStatusesWithImages) {
  ImageServer server;
  const std::vector<std::string> addresses = {server.url("/png/5x6"), server.url("/png/5x6"), server.url("/redirect/3"),
                                              server.url("/missing-but-png")};
  std::vector<Screenshot> shots = measureScreenshots(addresses);
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[0].imageURL, shots[1].imageURL);
  EXPECT_EQ(shots[0].width, shots[1].width);
  EXPECT_EQ(shots[0].height, 6);
  // A redirected download keeps the address it was given.
  EXPECT_EQ(shots[2].imageURL, server.url("/redirect/3"));
  EXPECT_EQ(shots[2].width, 7);
  EXPECT_EQ(shots[2].height, 9);
  // The status is not looked at; the body is.
  EXPECT_EQ(shots[3].width, 3);
  EXPECT_TRUE(measureScreenshots({}).empty());
}

TEST(MeasureScreenshots, BodiesThatAreNotImagesNameTheAddress) {
  ImageServer server;
  ScreenshotLimits small;
  small.downloads.maxBodyBytes = 1 << 20;
  for (const char* path : {"/text", "/empty", "/truncated", "/huge-header", "/endless"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(failureOf({server.url("/png/2x2"), server.url(path)}, small),
              "Invalid image at screenshot URL: " + server.url(path));
  }
  // Under an error status, what the server answered says more than the page it sent.
  EXPECT_EQ(failureOf({server.url("/png/2x2"), server.url("/missing")}, small),
            "Failed to download screenshot at " + server.url("/missing") + ": the server answered 404 Not Found");
  EXPECT_EQ(failureOf({server.url("/missing-page")}, small),
            "Failed to download screenshot at " + server.url("/missing-page") + ": the server answered 404 Not Found");
  // An image larger than the cap is refused as well.
  ScreenshotLimits tiny;
  tiny.downloads.maxBodyBytes = 100;
  EXPECT_EQ(failureOf({server.url("/png/40x40")}, tiny),
            "Invalid image at screenshot URL: " + server.url("/png/40x40"));
}

// Points TMPDIR somewhere else for the object's life.
class TemporaryDirectorySetting {
 public:
  explicit TemporaryDirectorySetting(const std::filesystem::path& path) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryDirectorySetting() {
    if (previous_) ::setenv("TMPDIR", previous_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> previous_;
};

TEST(MeasureScreenshots, BodiesWaitInFilesThatLeaveNothingBehind) {
  ImageServer server;
  testing::TestDir dir;
  std::filesystem::create_directory(dir / "tmp");
  {
    TemporaryDirectorySetting tmp(dir / "tmp");
    const std::vector<std::string> addresses = {server.url("/png/3x5"), server.url("/png/30x50")};
    std::vector<Screenshot> shots = measureScreenshots(addresses);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].width, 30);
    EXPECT_EQ(failureOf({server.url("/png/3x5"), server.url("/truncated")}),
              "Invalid image at screenshot URL: " + server.url("/truncated"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
  }
  // A temporary directory that is not there is no reason to fail.
  TemporaryDirectorySetting missing(dir / "gone");
  EXPECT_EQ(measureScreenshots({server.url("/png/4x2")}).at(0).height, 2);
}

TEST(MeasureScreenshots, BodiesBeyondTheMemoryBudgetGoToFilesAndMeasureTheSame) {
  ImageServer server;
  std::vector<std::string> addresses;
  for (int i = 1; i <= 24; ++i)
    addresses.push_back(server.url("/png/" + std::to_string(i * 10) + "x" + std::to_string(i)));
  // None in memory, a few, and all; one worker and one at a time, so that bodies wait for it.
  for (std::size_t budget : {std::size_t(0), 2 * BlockPool::kBlockBytes, std::size_t(64) << 20}) {
    SCOPED_TRACE(budget);
    ScreenshotLimits limits;
    limits.memoryForBodies = budget;
    limits.measuringThreads = 1;
    limits.downloads.maxTransfers = 3;
    std::vector<Screenshot> shots = measureScreenshots(addresses, limits);
    ASSERT_EQ(shots.size(), addresses.size());
    for (int i = 1; i <= 24; ++i) {
      EXPECT_EQ(shots[i - 1].width, i * 10);
      EXPECT_EQ(shots[i - 1].height, i);
    }
  }
}

// What libcurl's address parser says of `address`, in the installed version's words.
std::string addressParserSays(const std::string& address) {
  CURLU* url = curl_url();
  CURLUcode code = curl_url_set(url, CURLUPART_URL, address.c_str(), 0);
  curl_url_cleanup(url);
  return code == CURLUE_OK ? "(a valid address)" : curl_url_strerror(code);
}

// The reasons are libcurl's own descriptions, whose words differ between its versions.
TEST(MeasureScreenshots, TransportFailuresCarryLibcurlsDescription) {
  ImageServer server;
  ScreenshotLimits quick;
  quick.downloads.stallSeconds = 1;
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/a.png";
  const struct {
    std::string address;
    std::string reason;
  } cases[] = {
      {server.url("/loop"), curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)},
      {server.url("/to-file"), curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)},
      {"ftp://127.0.0.1/a.png", curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)},
      {"file:///etc/hostname", curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)},
      {"shots/a.png", addressParserSays("shots/a.png")},
      {refused, curl_easy_strerror(CURLE_COULDNT_CONNECT)},
      {server.url("/stall"), curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string message = failureOf({c.address}, quick);
    EXPECT_THAT(message, HasSubstr("Failed to download screenshot at " + c.address + ": " + c.reason));
  }
}

TEST(MeasureScreenshots, TheFirstFailureEndsTheOthers) {
  ImageServer server;
  // /text fails first; /late-text would fail later; /hang never ends on its own.
  EXPECT_EQ(failureOf({server.url("/hang"), server.url("/late-text"), server.url("/text")}),
            "Invalid image at screenshot URL: " + server.url("/text"));
  EXPECT_TRUE(server.waitForHangToEnd()) << "the unfinished download was not cancelled";
}

}  // namespace
}  // namespace feedsmith
