// The downloader against a server on 127.0.0.1 in this process: how many
// transfers run at once and in what order they start, and how each kind of
// ending reaches the consumer.
#include "net/downloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace feedsmith {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;
using Kind = DownloadEnd::Kind;

class Server {
 public:
  Server() {
    setenv("NO_PROXY", "127.0.0.1", 1);
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content(kBody, "text/plain"); });
    // Holds each request a moment and counts how many are held at once.
    server_.Get(R"(/held/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
      int now = ++held_;
      for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(30ms);
      --held_;
      res.set_content(kBody, "text/plain");
    });
    server_.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kBody.size(), "text/plain",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return offset == 0 && sink.write(kBody.data(), 4);
                               });
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("a", 1);
        while (!stopping_ && sink.is_writable()) std::this_thread::sleep_for(20ms);
        return false;
      });
    });
    server_.Get("/to-ftp",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Server() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int mostHeldAtOnce() const { return most_; }

  static inline const std::string kBody = "twelve bytes";

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<int> held_{0}, most_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct Recorder : DownloadConsumer {
  std::vector<int>* started = nullptr;
  int index = 0;
  std::size_t stopAfter = SIZE_MAX;  // refuse the body once this many bytes came
  std::string bytes;
  DownloadEnd ending;
  bool ended = false;

  void begin() override {
    if (started) started->push_back(index);
  }
  bool body(Bytes piece) override {
    bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return bytes.size() < stopAfter;
  }
  void end(const DownloadEnd& e) override {
    ending = e;
    ended = true;
  }
};

TEST(Downloader, RunsAtMostTheSetNumberAtOnceStartingInOrder) {
  Server server;
  DownloadSettings settings;
  settings.maxTransfers = 4;
  std::vector<int> started;
  std::vector<Recorder> recorders(40);
  std::vector<DownloadRequest> requests;
  for (int i = 0; i < 40; ++i) {
    recorders[i].started = &started;
    recorders[i].index = i;
    requests.push_back({server.url("/held/" + std::to_string(i)), &recorders[i]});
  }
  Downloader(settings).run(requests);
  EXPECT_EQ(server.mostHeldAtOnce(), 4);
  std::vector<int> inOrder(40);
  for (int i = 0; i < 40; ++i) inOrder[i] = i;
  EXPECT_EQ(started, inOrder);
  for (const Recorder& r : recorders) {
    EXPECT_EQ(r.ending.kind, Kind::completed);
    EXPECT_EQ(r.bytes, Server::kBody);
  }
}

DownloadSettings refusingErrors() {
  DownloadSettings s;
  s.failOnErrorStatus = true;
  return s;
}
DownloadSettings cappedAt(std::uint64_t bytes) {
  DownloadSettings s;
  s.maxBodyBytes = bytes;
  return s;
}
DownloadSettings stallLimit(long seconds) {
  DownloadSettings s;
  s.stallSeconds = seconds;
  return s;
}

TEST(Downloader, EachEndingReachesTheConsumer) {
  Server server;
  const struct {
    const char* name;
    std::string path;
    DownloadSettings settings;
    std::size_t stopAfter;
    Kind kind;
    long status;
    std::size_t received;
    std::string reason;  // its start
  } cases[] = {
      {"whole body", "/ok", {}, SIZE_MAX, Kind::completed, 200, 12, ""},
      {"error status, measured anyway", "/missing", {}, SIZE_MAX, Kind::completed, 404, 0, ""},
      {"error status refused", "/missing", refusingErrors(), SIZE_MAX, Kind::errorStatus, 404, 0, ""},
      {"cut short", "/short", {}, SIZE_MAX, Kind::truncated, 200, 4, ""},
      {"over the cap", "/ok", cappedAt(5), SIZE_MAX, Kind::tooLarge, 200, 0, ""},
      {"refused by the consumer", "/ok", {}, 1, Kind::stopped, 200, 12, ""},
      {"stalled", "/stall", stallLimit(1), SIZE_MAX, Kind::failed, 200, 1, "Timeout was reached"},
      {"redirected off the web", "/to-ftp", {}, SIZE_MAX, Kind::failed, 302, 0, "Unsupported protocol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.stopAfter = c.stopAfter;
    Downloader(c.settings).run({{server.url(c.path), &r}});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.ending.kind, c.kind);
    EXPECT_EQ(r.ending.status, c.status);
    EXPECT_EQ(r.ending.received, c.received);
    EXPECT_THAT(r.ending.reason, StartsWith(c.reason));
  }
  Recorder cut;
  Downloader().run({{server.url("/short"), &cut}});
  EXPECT_EQ(cut.ending.expected, Server::kBody.size());
}

// A consumer that throws while the body arrives (inside libcurl's callback) ends every transfer, and
// run() throws what it threw.
TEST(Downloader, AnExceptionFromTheBodyEndsTheRun) {
  Server server;
  struct Throwing : Recorder {
    bool body(Bytes) override { throw std::runtime_error("cannot keep it"); }
  } throwing;
  Recorder other;
  Downloader downloader;
  try {
    downloader.run({{server.url("/stall"), &other}, {server.url("/ok"), &throwing}});
    ADD_FAILURE() << "run() returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "cannot keep it");
  }
  EXPECT_FALSE(throwing.ended);
  EXPECT_FALSE(other.ended);
  // The downloader is usable again afterwards.
  Recorder again;
  downloader.run({{server.url("/ok"), &again}});
  EXPECT_EQ(again.ending.kind, Kind::completed);
}

// Two origins on 127.0.0.1 (their ports differ): an API whose asset redirects to storage, and storage that
// sends one path back to the API. Each records the Authorization and Accept headers it received, by path.
class Origins {
 public:
  Origins() {
    setenv("NO_PROXY", "127.0.0.1", 1);
    const auto recording = [this](httplib::Server& server, const std::string& name) {
      server.set_pre_routing_handler([this, name](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex_);
        seen_.push_back(name + req.path + " auth=" + req.get_header_value("Authorization") +
                        " accept=" + req.get_header_value("Accept"));
        return httplib::Server::HandlerResponse::Unhandled;
      });
    };
    recording(api_, "api");
    recording(storage_, "storage");
    api_.Get("/asset", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(storageUrl("/file"));
      res.set_content("a redirect's own body", "text/plain");
    });
    api_.Get("/loop",
             [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(storageUrl("/back")); });
    api_.Get("/final", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("x-ratelimit-remaining", "41");
      res.set_content("from the api", "text/plain");
    });
    storage_.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("x-ratelimit-remaining", "7");
      res.set_content("the package", "application/octet-stream");
    });
    storage_.Get("/back",
                 [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(apiUrl("/loop")); });
    storage_.Get("/to-api",
                 [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(apiUrl("/final")); });
    apiPort_ = api_.bind_to_any_port("127.0.0.1");
    storagePort_ = storage_.bind_to_any_port("127.0.0.1");
    apiThread_ = std::thread([this] { api_.listen_after_bind(); });
    storageThread_ = std::thread([this] { storage_.listen_after_bind(); });
  }
  ~Origins() {
    api_.stop();
    storage_.stop();
    apiThread_.join();
    storageThread_.join();
  }
  std::string apiUrl(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(apiPort_) + path; }
  std::string storageUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(storagePort_) + path;
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server api_, storage_;
  int apiPort_ = 0, storagePort_ = 0;
  std::thread apiThread_, storageThread_;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

TEST(Downloader, OriginHeadersReachTheirOriginOnlyAcrossRedirects) {
  Origins origins;
  const struct {
    const char* name;
    bool fromStorage;  // the request starts at the storage host, so the API is another origin
    std::string path;
    std::vector<std::string> seen;
    std::string body, rateLimit;
  } cases[] = {
      {"to storage without the token",
       false,
       "/asset",
       {"api/asset auth=Bearer s3cret accept=application/octet-stream",
        "storage/file auth= accept=application/octet-stream"},
       "the package",
       "7"},
      {"another origin's redirect to the API",
       true,
       "/to-api",
       {"storage/to-api auth=Bearer s3cret accept=application/octet-stream",
        "api/final auth= accept=application/octet-stream"},
       "from the api",
       "41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    DownloadRequest request{c.fromStorage ? origins.storageUrl(c.path) : origins.apiUrl(c.path), &r};
    request.headers = {"Accept: application/octet-stream"};
    request.originHeaders = {"Authorization: Bearer s3cret"};
    request.keptHeaders = {"x-ratelimit-remaining", "x-absent"};
    const std::size_t before = origins.seen().size();
    Downloader().run({request});
    const std::vector<std::string> seen = origins.seen();
    EXPECT_EQ(std::vector<std::string>(seen.begin() + long(before), seen.end()), c.seen);
    EXPECT_EQ(r.ending.kind, Kind::completed);
    EXPECT_EQ(r.ending.status, 200);
    EXPECT_EQ(r.bytes, c.body);  // the redirect's own body is not part of it
    EXPECT_EQ(r.ending.received, c.body.size());
    ASSERT_NE(r.ending.header("x-ratelimit-remaining"), nullptr);
    EXPECT_EQ(*r.ending.header("x-ratelimit-remaining"), c.rateLimit);
    EXPECT_EQ(r.ending.header("x-absent"), nullptr);
  }

  // A loop of redirects ends as libcurl's own following would, after ten.
  Recorder looped;
  DownloadRequest loop{origins.apiUrl("/loop"), &looped};
  loop.originHeaders = {"Authorization: Bearer s3cret"};
  const std::size_t before = origins.seen().size();
  Downloader().run({loop});
  EXPECT_EQ(looped.ending.kind, Kind::failed);
  EXPECT_THAT(looped.ending.reason, StartsWith("Number of redirects hit maximum amount"));
  const std::vector<std::string> seen = origins.seen();
  EXPECT_EQ(seen.size() - before, 11u);
  for (std::size_t i = before; i < seen.size(); ++i)
    EXPECT_THAT(seen[i], ::testing::HasSubstr(seen[i].rfind("api", 0) == 0 ? "auth=Bearer s3cret" : "auth= "));
}

}  // namespace
}  // namespace feedsmith
