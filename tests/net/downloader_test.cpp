// The downloader against a server on 127.0.0.1 in this process: how many
// transfers run at once and in what order they start, and how each kind of
// ending reaches the consumer.
#include "net/downloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/test_authority.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;
using Kind = DownloadEnd::Kind;

std::string gzipped(const std::string& text) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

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
    // The Accept-Encoding asked with, as an uncompressed body.
    server_.Get("/asked", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Accept-Encoding"), "text/plain");
    });
    server_.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzipped(kBody), "application/octet-stream");
    });
    // Whatever the request asked for: a zstd frame of ten bytes that asks for a 128 MiB window
    // (one run-length block of 100,000 'x'), or the coding named in the path.
    server_.Get("/zstd", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "zstd");
      res.set_content(kZstdFrame, "application/octet-stream");
    });
    server_.Get(R"(/coded/(.+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Content-Encoding", req.matches[1].str());
      res.set_content(kBody, "application/octet-stream");
    });
    server_.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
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
  static inline const std::string kZstdFrame = std::string("\x28\xb5\x2f\xfd\x00\x88\x03\x35\x0c\x78", 10);

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<int> held_{0}, most_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

struct Recorder : DownloadConsumer {
  // Null when the test does not care about the order of starts. Otherwise several recorders share
  // one vector, which has no lock, so begin() must be called for one transfer at a time.
  std::vector<int>* started = nullptr;
  int index = 0;
  std::size_t stopAfter = SIZE_MAX;  // refuse the body once this many bytes came
  std::string bytes;
  DownloadEnd ending;
  bool ended = false;

  std::optional<std::uint64_t> cap;  // its own

  void begin() override {
    if (started) started->push_back(index);
  }
  std::optional<std::uint64_t> maxBodyBytes() const override { return cap; }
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
  // Sized up front because the requests keep pointers to the elements; growing the vector later
  // would leave them dangling.
  std::vector<Recorder> recorders(40);
  std::vector<DownloadRequest> requests;
  for (int i = 0; i < 40; ++i) {
    recorders[i].started = &started;
    recorders[i].index = i;
    requests.push_back({server.url("/held/" + std::to_string(i)), &recorders[i]});
  }
  Downloader(settings).run(requests);
  // Equality checks both sides: the limit is never passed, and it is also reached, so a downloader
  // that ran one transfer at a time would fail here.
  EXPECT_EQ(server.mostHeldAtOnce(), 4);
  std::vector<int> inOrder(40);
  for (int i = 0; i < 40; ++i) inOrder[i] = i;
  // Order is judged by the begin() calls, not by the order in which transfers finish.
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
  // An empty reason matches any text, so those rows leave the wording unchecked. In the cap row
  // the body of 12 bytes exceeds the cap of 5 and the received count stays 0, while the refusing
  // consumer has already been given all 12.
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
    // The recorder is read right after this call, so run() must not return before the ending has
    // been delivered.
    Downloader(c.settings).run({{server.url(c.path), &r}});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.ending.kind, c.kind);
    EXPECT_EQ(r.ending.status, c.status);
    EXPECT_EQ(r.ending.received, c.received);
    EXPECT_THAT(r.ending.reason, StartsWith(c.reason));
  }
  // A truncated ending also carries the announced length, 12, beside the 4 bytes that came.
  Recorder cut;
  Downloader().run({{server.url("/short"), &cut}});
  EXPECT_EQ(cut.ending.expected, Server::kBody.size());
}

// A consumer's own cap holds where it is below the settings' (0 included), and the settings' where not;
// a body announced longer is refused before it comes, and says how long it would have been.
TEST(Downloader, AConsumerMayCapItsOwnBody) {
  Server server;
  const struct {
    const char* name;
    std::string path;
    DownloadSettings settings;
    std::optional<std::uint64_t> cap;
    Kind kind;
    std::uint64_t limit;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"within its cap", "/ok", {}, 100, Kind::completed, 0, 12},
      {"announced past its cap", "/ok", {}, 5, Kind::tooLarge, 5, 12},
      {"announced past a cap of 0", "/ok", {}, 0, Kind::tooLarge, 0, 12},
      {"past the settings' lower cap", "/ok", cappedAt(5), 6, Kind::tooLarge, 5, 12},
      {"unannounced, past its cap", "/stall", stallLimit(1), 0, Kind::tooLarge, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.cap = c.cap;
    Downloader(c.settings).run({{server.url(c.path), &r}});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.ending.kind, c.kind);
    if (c.kind == Kind::tooLarge) {
      EXPECT_EQ(r.ending.limit, c.limit);
    }
    EXPECT_EQ(r.ending.expected, c.expected);
    EXPECT_EQ(r.bytes, c.kind == Kind::completed ? Server::kBody : "");
  }
}

// Compressed bodies (images) are asked for in the codings whose decoders need little memory, and a
// server that sends another one anyway is refused before its body is unpacked: zstd may claim a window
// of 128 MiB from ten bytes. A package's body is never unpacked, so it comes as served.
TEST(Downloader, CompressedBodiesComeOnlyInTheCodingsAskedFor) {
  Server server;
  DownloadSettings compressed;
  compressed.acceptCompressed = true;
  const struct {
    std::string path;
    Kind kind;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"/asked", Kind::completed, "gzip, deflate", ""},
      {"/gzip", Kind::completed, Server::kBody, ""},
      {"/coded/identity", Kind::completed, Server::kBody, ""},
      {"/zstd", Kind::failed, "",
       "the server compressed the body as \"zstd\", which was not asked for (only gzip and deflate are)"},
      {"/coded/gzip,%20br", Kind::failed, "",
       "the server compressed the body as \"br\", which was not asked for (only gzip and deflate are)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Recorder r;
    Downloader(compressed).run({{server.url(c.path), &r}});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.ending.kind, c.kind);
    EXPECT_EQ(r.bytes, c.bytes);
    EXPECT_EQ(r.ending.reason, c.reason);
  }
  Recorder asServed;
  Downloader().run({{server.url("/zstd"), &asServed}});
  EXPECT_EQ(asServed.ending.kind, Kind::completed);
  EXPECT_EQ(asServed.bytes, Server::kZstdFrame);
  Recorder notAsked;
  Downloader().run({{server.url("/asked"), &notAsked}});
  EXPECT_EQ(notAsked.bytes, "");
}

// Sets the variables that name certificate authorities for one case, and puts back what the run had.
class TrustVariables {
 public:
  static constexpr const char* kNames[] = {"CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"};
  explicit TrustVariables(const std::vector<std::pair<const char*, std::string>>& values) {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name, value.c_str(), 1);
  }
  ~TrustVariables() {
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name, value.c_str(), 1);
  }

 private:
  std::vector<std::pair<const char*, std::string>> saved_;
};

class HttpsServer {
 public:
  explicit HttpsServer(const testing::TestAuthority& authority)
      : server_(authority.serverCertificate.c_str(), authority.serverKey.c_str()) {
    setenv("NO_PROXY", "127.0.0.1", 1);
    server_.Get("/ok",
                [](const httplib::Request&, httplib::Response& res) { res.set_content(Server::kBody, "text/plain"); });
    server_.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HttpsServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// The authorities are taken as curl takes them: CURL_CA_BUNDLE alone when set, else SSL_CERT_FILE and
// SSL_CERT_DIR, each in place of the system's store; empty is unset. A certificate that cannot be
// verified, and a store that cannot be read, say which authorities were used.
TEST(Downloader, TrustsTheCertificateAuthoritiesTheEnvironmentNames) {
  testing::TestDir dir;
  testing::TestAuthority authority(dir.path());
  HttpsServer server(authority);
  const std::string own = authority.certificate.string(), folder = authority.hashedFolder.string();
  const std::string missing = (dir / "missing.pem").string();
  testing::TestDir elsewhere;
  const std::string other = testing::TestAuthority(elsewhere.path()).certificate.string();  // not the server's
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> variables;
    Kind kind;
    std::string reason;  // its start
  } cases[] = {
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", own}}, Kind::completed, ""},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", folder}}, Kind::completed, ""},
      {"CURL_CA_BUNDLE, the others unread", {{"CURL_CA_BUNDLE", own}, {"SSL_CERT_FILE", missing}}, Kind::completed, ""},
      {"CURL_CA_BUNDLE in place of SSL_CERT_FILE",
       {{"CURL_CA_BUNDLE", other}, {"SSL_CERT_FILE", own}},
       Kind::failed,
       "the server's certificate could not be verified with the certificate authorities of CURL_CA_BUNDLE (\"" + other +
           "\")"},
      {"the system's store",
       {{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", ""}},
       Kind::failed,
       "the server's certificate could not be verified with the system's certificate authorities ("},
      {"a file that is not there",
       {{"SSL_CERT_FILE", missing}},
       Kind::failed,
       "the certificate authorities of SSL_CERT_FILE (\"" + missing + "\") could not be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrustVariables variables(c.variables);
    Recorder r;
    Downloader().run({{server.url("/ok"), &r}});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.ending.kind, c.kind) << r.ending.reason;
    EXPECT_THAT(r.ending.reason, StartsWith(c.reason));
    EXPECT_EQ(r.bytes, c.kind == Kind::completed ? Server::kBody : "");
  }
  TrustVariables none({});
  Recorder r;
  Downloader().run({{server.url("/ok"), &r}});
  EXPECT_THAT(r.ending.reason, ::testing::EndsWith("; SSL_CERT_FILE or SSL_CERT_DIR can name a private one"));
}

// A transfer begun on https is redirected only to https: the bytes of a package (and the password in
// its address) would otherwise cross the network in the clear. Begun on http, it may go either way.
TEST(Downloader, ATransferBegunOnHttpsStaysOnHttps) {
  testing::TestDir dir;
  testing::TestAuthority authority(dir.path());
  TrustVariables trusted({{"SSL_CERT_FILE", authority.certificate.string()}});
  HttpsServer secure(authority);
  Server plain;
  // Only what would end or split the query is encoded: servers differ in which other escapes they undo.
  auto via = [](const std::string& from, const std::string& to) {
    std::string query;
    for (const char c : to) {
      static constexpr std::string_view kQuoted = "%?&#+=";
      if (kQuoted.find(c) == std::string_view::npos) {
        query += c;
      } else {
        static constexpr std::string_view kDigits = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        query += {'%', kDigits[byte >> 4], kDigits[byte & 15]};
      }
    }
    return from + "/redirect?to=" + query;
  };
  const struct {
    const char* name;
    std::string address;
    Kind kind;
    std::string reason;
  } cases[] = {
      {"https to http", via(secure.url(""), plain.url("/ok")), Kind::failed,
       "the server redirected it to plain http (\"" + plain.url("/ok") +
           "\"), where its bytes would travel unencrypted; a download begun on https stays on https"},
      {"https to https, then to http", via(secure.url(""), via(secure.url(""), plain.url("/ok"))), Kind::failed,
       "the server redirected it to plain http (\"" + plain.url("/ok") + "\")"},
      {"https to https", via(secure.url(""), secure.url("/ok")), Kind::completed, ""},
      {"http to https", via(plain.url(""), secure.url("/ok")), Kind::completed, ""},
      {"http to http", via(plain.url(""), plain.url("/ok")), Kind::completed, ""},
  };
  // Followed by libcurl, and by the downloader itself (as for a request with headers for its origin only).
  for (bool byHand : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byHand ? ", followed by hand" : ""));
      Recorder r;
      DownloadRequest request{c.address, &r};
      if (byHand) request.originHeaders = {"X-Origin-Only: 1"};
      Downloader().run({request});
      ASSERT_TRUE(r.ended);
      EXPECT_EQ(r.ending.kind, c.kind) << r.ending.reason;
      EXPECT_THAT(r.ending.reason, StartsWith(c.reason));
      EXPECT_EQ(r.bytes, c.kind == Kind::completed ? Server::kBody : "");
    }
  }
}

// A consumer that throws while the body arrives (inside libcurl's callback) ends every transfer, and
// run() throws what it threw.
TEST(Downloader, AnExceptionFromTheBodyEndsTheRun) {
  Server server;
  // Only body() is replaced; begin() and end() still record, which lets the test see whether an
  // ending was delivered.
  struct Throwing : Recorder {
    bool body(Bytes) override { throw std::runtime_error("cannot keep it"); }
  } throwing;
  Recorder other;
  Downloader downloader;
  try {
    // "/stall" falls silent after one byte and does not complete by itself, so the other transfer
    // is still open when the exception is thrown.
    downloader.run({{server.url("/stall"), &other}, {server.url("/ok"), &throwing}});
    ADD_FAILURE() << "run() returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "cannot keep it");
  }
  // Ending the run this way is not reported through end(), neither to the consumer that threw nor
  // to the bystander. The caller learns of it from the exception alone.
  EXPECT_FALSE(throwing.ended);
  EXPECT_FALSE(other.ended);
  // The downloader is usable again afterwards.
  Recorder again;
  // Uses the same Downloader object, so state left over from the aborted transfers would show
  // here.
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
