// `--ipa <address>` end to end against a server on 127.0.0.1 in this process:
// the entry equals the one from the local file but for its download address,
// redirects are followed while the address as given is published, failures
// say what the server did, a stall and an interrupt leave nothing behind, and
// the progress line is drawn on a terminal only, within its width as it is resized.
#include "import/remote_package.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"
#include "fixtures/terminal.h"
#include "fixtures/test_authority.h"
#include "util/errors.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class PackageServer {
 public:
  explicit PackageServer(std::string package) : package_(std::move(package)) {
    server_.Get("/App.ipa", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package_, "application/octet-stream");
    });
    server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      res.set_redirect(left > 1 ? "/redirect/" + std::to_string(left - 1) : "/App.ipa");
    });
    // Only for alice, with her password.
    server_.Get("/private/App.ipa", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "Basic YWxpY2U6czNjcmV0") {
        res.status = 401;
        return;
      }
      res.set_content(package_, "application/octet-stream");
    });
    // What a site sends where the package was expected: its download page, an API's answer, nothing.
    server_.Get("/download", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><title>Get the app</title><a href=/App.ipa>Download</a>",
                      "text/html; charset=utf-8");
    });
    server_.Get("/api/App.ipa", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"error":"expired"})", "application/json");
    });
    server_.Get("/plain/App.ipa",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    // A zip archive, damaged: its own finding stands, whatever the type.
    server_.Get("/damaged/App.ipa", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package_.substr(0, package_.size() - 30), "text/html");
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.Get("/to-ftp",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/App.ipa"); });
    server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("oops", "text/plain");
    });
    // Announces the whole package and sends half of it.
    server_.Get("/short", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(package_.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 return sink.write(package_.data(), package_.size() / 2);
                               });
    });
    // The package under any name.
    server_.Get(R"(/named/[^/]+)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package_, "application/octet-stream");
    });
    // The package in small pieces, about a second in all, under any name.
    server_.Get(R"(/slow/[^/]+)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(package_.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(30ms);
                                 std::size_t n = std::min<std::size_t>(128, package_.size() - offset);
                                 return !stopping_ && sink.write(package_.data() + offset, n);
                               });
    });
    // Half the package at once, the rest only once the test lets it go (`release`), however long it takes.
    server_.Get("/held/App.ipa", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(package_.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 const std::size_t half = package_.size() / 2;
                                 if (offset == 0) return sink.write(package_.data(), half);
                                 std::unique_lock lock(heldMutex_);
                                 // Bounded, so a test that never lets go fails rather than hangs.
                                 held_.wait_for(lock, 30s, [this] { return released_ || stopping_; });
                                 return !stopping_ && sink.write(package_.data() + offset, package_.size() - offset);
                               });
    });
    // Slower still, under any name: about four seconds in all.
    server_.Get(R"(/crawl/[^/]+)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(package_.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(30ms);
                                 std::size_t n = std::min<std::size_t>(32, package_.size() - offset);
                                 return !stopping_ && sink.write(package_.data() + offset, n);
                               });
    });
    // Some bytes, then nothing until the client gives up (or the server stops).
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(package_.size(), "application/octet-stream",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(package_.data(), 100);
                                 while (!stopping_ && sink.is_writable()) std::this_thread::sleep_for(20ms);
                                 return false;
                               });
    });
    // Bytes without end, counted, until the client goes away.
    server_.Get("/endless.ipa", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        static const std::string block(16 * 1024, 'x');
        std::this_thread::sleep_for(5ms);
        if (stopping_ || !sink.write(block.data(), block.size())) return false;
        sent_ += block.size();
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PackageServer() {
    {
      std::lock_guard lock(heldMutex_);
      stopping_ = true;
    }
    held_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::size_t sent() const { return sent_; }
  // Lets /held/ send the rest of its package.
  void release() {
    {
      std::lock_guard lock(heldMutex_);
      released_ = true;
    }
    held_.notify_all();
  }

 private:
  std::string package_;
  httplib::Server server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> sent_{0};
  std::mutex heldMutex_;
  std::condition_variable held_;
  bool released_ = false;
  std::thread thread_;
};

// The package on https, under a certificate of the test's own authority, and a redirect to plain http.
class HttpsPackageServer {
 public:
  HttpsPackageServer(const TestAuthority& authority, std::string package, std::string plainAddress)
      : server_(authority.serverCertificate.c_str(), authority.serverKey.c_str()) {
    server_.Get("/App.ipa", [package = std::move(package)](const httplib::Request&, httplib::Response& res) {
      res.set_content(package, "application/octet-stream");
    });
    server_.Get("/to-http", [plainAddress = std::move(plainAddress)](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(plainAddress);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HttpsPackageServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

struct Workspace {
  TestDir dir;
  std::string package;
  Workspace() {
    fs::create_directory(dir / "tmp");
    writeExampleIpa(dir / "App.ipa");
    package = readFile(dir / "App.ipa");
  }
  std::map<std::string, std::string> environment() const {
    return {{"TMPDIR", (dir / "tmp").string()}, {"NO_PROXY", "127.0.0.1"}};
  }
  RunResult run(std::vector<std::string> args) { return runFeedsmith(args, dir.path(), environment()); }
  void expectNothingLeft(const std::vector<std::string>& expected = {"App.ipa", "tmp"}) {
    EXPECT_EQ(entriesOf(dir.path()), expected);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the import left files in its temporary folder";
  }
};

// The options that would otherwise differ between two runs: the date and the random tint.
const std::vector<std::string> kFixed = {"--version-date", "2024-05-01",   "--app-tint-color",
                                         "112233",         "--identifier", "com.example.apps"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

nlohmann::json entryOf(const fs::path& file) { return nlohmann::json::parse(readFile(file)); }

TEST(RemotePackage, ImportedByAddressEqualsTheLocalImportButForTheAddress) {
  Workspace w;
  PackageServer server(w.package);
  ASSERT_EQ(w.run(with({"new", "--ipa", "App.ipa", "-o", "local.json"}, kFixed)).status, 0);
  nlohmann::json local = entryOf(w.dir / "local.json");

  // A redirected address is published as given, not where it led.
  for (const std::string path : {"/App.ipa", "/redirect/3"}) {
    SCOPED_TRACE(path);
    const std::string address = server.url(path);
    RunResult run = w.run(with({"new", "--ipa", address, "-o", "remote.json", "--force"}, kFixed));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "\u2705 Created new source at " + shown(w.dir / "remote.json") + "\n") << "no reminder";
    EXPECT_EQ(run.err, "");
    nlohmann::json expected = local;
    expected["apps"][0]["versions"][0]["downloadURL"] = address;
    EXPECT_EQ(entryOf(w.dir / "remote.json"), expected);
    fs::remove(w.dir / "remote.json");
  }

  // Given explicitly, the download address wins; update takes an address too.
  fs::copy_file(w.dir / "local.json", w.dir / "source.json");
  RunResult update = w.run(with({"update", "source.json", "--ipa", server.url("/App.ipa"), "--version-download-url",
                                 "https://cdn.example.com/App.ipa"},
                                kFixed));
  ASSERT_EQ(update.status, 0) << update.out;
  EXPECT_EQ(entryOf(w.dir / "source.json")["apps"][0]["versions"][0]["downloadURL"], "https://cdn.example.com/App.ipa");
  fs::remove(w.dir / "source.json");
  fs::remove(w.dir / "local.json");
  w.expectNothingLeft();
}

// A password in the address opens the download and goes no further: not into
// the source, nor any line or the log.
TEST(RemotePackage, CredentialsServeTheDownloadOnly) {
  Workspace w;
  PackageServer server(w.package);
  const std::string plain = server.url("/private/App.ipa");
  const std::string secret = "http://alice:s3cret@" + plain.substr(std::string("http://").size());
  const std::string masked = "http://alice:****@" + plain.substr(std::string("http://").size());
  std::map<std::string, std::string> environment = w.environment();
  environment["FEEDSMITH_LOG"] = (w.dir / "tmp" / "log").string();

  RunResult run = runFeedsmith(with({"new", "--ipa", secret, "-o", "out.json"}, kFixed), w.dir.path(), environment);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(entryOf(w.dir / "out.json")["apps"][0]["versions"][0]["downloadURL"], plain);
  EXPECT_EQ(run.err,
            "\u26A0\uFE0F The credentials in the package address were used for its download only; the "
            "source carries " +
                plain + ".\n");
  // A dry run's diff, as text or in its JSON outcome, and an update's lines carry them no further either.
  const std::vector<std::string> more[] = {
      {"new", "--ipa", secret, "-o", "dry.json", "--dry-run"},
      {"new", "--ipa", secret, "-o", "dry.json", "--dry-run", "--format", "json"},
      {"update", "out.json", "--ipa", secret, "--dry-run"},
      {"update", "out.json", "--ipa", secret, "--format", "json"},
  };
  std::string shownElsewhere;
  for (const std::vector<std::string>& args : more) {
    RunResult other = runFeedsmith(with(args, kFixed), w.dir.path(), environment);
    EXPECT_EQ(other.status, 0) << other.out << other.err;
    shownElsewhere += other.out + other.err;
  }
  EXPECT_THAT(shownElsewhere, HasSubstr("\"downloadURL\": \"" + plain + "\""));
  EXPECT_THAT(readFile(w.dir / "out.json") + run.out + run.err + shownElsewhere + readFile(w.dir / "tmp" / "log"),
              ::testing::Not(HasSubstr("s3cret")));

  // Without them the server refuses; a failure line shows them masked.
  EXPECT_EQ(w.run({"new", "--ipa", plain, "-o", "out.json", "--force"}).out,
            "❌ Unable to generate source.\nFailed to download the .ipa at " + plain +
                ": the server answered 401 Unauthorized.\n");
  RunResult wrong = w.run({"new", "--ipa", secret + "-missing", "-o", "out.json", "--force"});
  EXPECT_EQ(wrong.out, "❌ Unable to generate source.\nFailed to download the .ipa at " + masked +
                           "-missing: the server answered 404 Not Found.\n");
  fs::remove(w.dir / "out.json");
  fs::remove(w.dir / "tmp" / "log");
  w.expectNothingLeft();
}

TEST(RemotePackage, FailuresSayWhatTheServerDidAndLeaveNothing) {
  Workspace w;
  PackageServer server(w.package);
  const std::string half = std::to_string(w.package.size() / 2), all = std::to_string(w.package.size());
  const struct {
    std::string path;
    std::string message;  // the whole second line, or its start when it ends in "..."
  } cases[] = {
      {"/missing.ipa", "the server answered 404 Not Found."},
      {"/broken", "the server answered 500 Internal Server Error."},
      {"/short", "the connection closed after " + half + " bytes of " + all + "."},
      {"/loop", "Number of redirects hit maximum amount..."},
      {"/to-ftp", "Unsupported protocol..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string address = server.url(c.path);
    RunResult run = w.run({"new", "--ipa", address, "-o", "out.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(firstLine(run.out), "❌ Unable to generate source.");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    std::string expected = "Failed to download the .ipa at " + address + ": " + c.message;
    std::string second = run.out.substr(run.out.find('\n') + 1);
    if (expected.ends_with("...")) EXPECT_THAT(second, StartsWith(expected.substr(0, expected.size() - 3)));
    else EXPECT_EQ(second, expected + "\n");
    w.expectNothingLeft();
  }
}

// A package on https: fetched where its authority is trusted through SSL_CERT_FILE, refused where the
// system's store is in use (saying so), and never followed down to plain http, where the bytes that are
// hashed and published would have crossed the network in the clear.
TEST(RemotePackage, HttpsDownloadsTrustTheNamedAuthorityAndStayOnHttps) {
  Workspace w;
  PackageServer plain(w.package);
  TestDir certificates;
  TestAuthority authority(certificates.path());
  HttpsPackageServer server(authority, w.package, plain.url("/App.ipa"));
  std::map<std::string, std::string> trusted = w.environment();
  trusted.insert({{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_DIR", ""}, {"SSL_CERT_FILE", authority.certificate.string()}});

  RunResult fetched = runFeedsmith({"new", "--ipa", server.url("/App.ipa"), "-o", "out.json"}, w.dir.path(), trusted);
  ASSERT_EQ(fetched.status, 0) << fetched.out;
  EXPECT_EQ(entryOf(w.dir / "out.json")["apps"][0]["versions"][0]["downloadURL"], server.url("/App.ipa"));
  fs::remove(w.dir / "out.json");

  std::map<std::string, std::string> system = trusted;
  system["SSL_CERT_FILE"] = "";
  const struct {
    const char* name;
    std::string path;
    const std::map<std::string, std::string>& environment;
    std::string reason;  // the second line's start, after the address
  } cases[] = {
      {"the system's store", "/App.ipa", system,
       "the server's certificate could not be verified with the system's certificate authorities ("},
      {"down to http", "/to-http", trusted,
       "the server redirected it to plain http (\"" + plain.url("/App.ipa") +
           "\"), where its bytes would travel unencrypted; a download begun on https stays on https.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = runFeedsmith({"new", "--ipa", server.url(c.path), "-o", "out.json"}, w.dir.path(), c.environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(firstLine(run.out), "❌ Unable to generate source.");
    EXPECT_THAT(run.out.substr(run.out.find('\n') + 1),
                StartsWith("Failed to download the .ipa at " + server.url(c.path) + ": " + c.reason));
    w.expectNothingLeft();
  }
}

TEST(RemotePackage, APageGivenAsThePackageIsNamedWithWhatTheServerSent) {
  Workspace w;
  PackageServer server(w.package);
  const struct {
    std::string path;
    std::string message;  // after "The .ipa at <address>"
  } cases[] = {
      {"/download",
       " is a web page (text/html; charset=utf-8), not a zip archive: give the address of the package itself, not "
       "of a page that links to it."},
      {"/api/App.ipa", " is not a zip archive: the server sent application/json."},
      {"/plain/App.ipa", " is not a zip archive: the server sent text/plain."},  // and nothing else
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string address = server.url(c.path);
    RunResult run = w.run({"new", "--ipa", address, "-o", "out.json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "❌ Unable to generate source.\nThe .ipa at " + address + c.message + "\n");
    w.expectNothingLeft();
  }
  RunResult damaged = w.run({"new", "--ipa", server.url("/damaged/App.ipa"), "-o", "out.json"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_THAT(damaged.out, Not(HasSubstr("The .ipa at"))) << damaged.out;
  w.expectNothingLeft();
}

TEST(RemotePackage, AStalledServerIsGivenUpOn) {
  Workspace w;
  PackageServer server(w.package);
  DownloadSettings quick = packageDownloads();
  quick.stallSeconds = 1;
  fs::create_directory(w.dir / "into");
  try {
    downloadPackage(server.url("/stall"), w.dir / "into", quick);
    ADD_FAILURE() << "the stalled download succeeded";
  } catch (const NetworkError& error) {
    EXPECT_THAT(error.what(),
                StartsWith("Failed to download the .ipa at " + server.url("/stall") + ": Timeout was reached"));
  }
}

TEST(RemotePackage, AnInterruptDuringTheTransferLeavesNothing) {
  Workspace w;
  PackageServer server(w.package);
  LaunchOptions options;
  options.args = {"new", "--ipa", server.url("/endless.ipa"), "-o", "out.json"};
  options.workingDirectory = w.dir.path();
  options.environment = w.environment();
  LaunchedFeedsmith child(options);
  // Well into the transfer: the package is being written in the temporary folder.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.sent() < (1u << 20) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(server.sent(), 1u << 20);
  EXPECT_FALSE(fs::is_empty(w.dir / "tmp"));
  ::kill(child.pid(), SIGINT);
  RunResult run = child.wait();
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.out, "");
  w.expectNothingLeft();
}

// Everything the child writes to the terminal, read until it closes its side.
std::string readTerminal(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;  // EIO once the child's side is closed
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// A run of feedsmith in the workspace with `args`, its package server's environment included.
LaunchOptions runIn(const Workspace& w, std::vector<std::string> args) {
  LaunchOptions options;
  options.args = std::move(args);
  options.workingDirectory = w.dir.path();
  options.environment = w.environment();
  return options;
}

// Puts `options`' standard error on a new pseudo-terminal and returns its other side, to read what is drawn.
// Close `options.standardError` once the child is started, so that reading ends when the child does.
int terminalFor(LaunchOptions& options, unsigned short columns = 80) {
  testing::Terminal terminal = testing::openTerminal(columns);
  options.standardError = terminal.slave;
  return terminal.master;
}

// Reads what the child draws until `enough` holds for the lines drawn so far, or the child ends.
void readUntil(int master, std::string& drawn, const std::function<bool(const std::vector<std::string>&)>& enough) {
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!enough(testing::drawnLines(drawn)) && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    drawn.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(RemotePackage, ProgressIsDrawnOnATerminalAndNotOnAPipe) {
  Workspace w;
  PackageServer server(w.package);
  LaunchOptions options = runIn(w, with({"new", "--ipa", server.url("/held/App.ipa"), "-o", "out.json"}, kFixed));
  {
    const int master = terminalFor(options);
    const auto started = std::chrono::steady_clock::now();
    LaunchedFeedsmith child(options);
    ::close(options.standardError);
    // The transfer is held halfway until the line has been redrawn; a loaded machine only makes that take longer.
    std::string drawn;
    readUntil(master, drawn, [](const auto& lines) { return lines.size() >= 2; });
    ASSERT_GE(testing::drawnLines(drawn).size(), 2u) << drawn;
    server.release();
    drawn += readTerminal(master);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ::close(master);
    ASSERT_EQ(child.wait().status, 0);
    EXPECT_THAT(drawn, HasSubstr("\rDownloading App.ipa: "));
    // Of the package's size (its signature is made afresh each time, so that size varies by a few bytes).
    char total[32];
    std::snprintf(total, sizeof total, " of %.1f KiB", double(w.package.size()) / 1024);
    EXPECT_THAT(drawn, HasSubstr(total));
    // Erased when done: the last thing written clears the line.
    EXPECT_TRUE(drawn.ends_with("\r\x1b[K")) << drawn;
    // Never more than ten redraws a second, over however long the run took here.
    const auto redraws = std::count(drawn.begin(), drawn.end(), '\r') - 1;
    EXPECT_LE(double(redraws), 10 * seconds + 1) << seconds << " s: " << drawn;
  }
  fs::remove(w.dir / "out.json");
  {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    options.standardError = pipe[1];
    LaunchedFeedsmith child(options);
    ::close(pipe[1]);
    std::string written = readTerminal(pipe[0]);
    ::close(pipe[0]);
    EXPECT_EQ(child.wait().status, 0);
    EXPECT_EQ(written, "");
  }
}

TEST(RemotePackage, AnInterruptErasesTheProgressLine) {
  Workspace w;
  PackageServer server(w.package);
  LaunchOptions options = runIn(w, {"new", "--ipa", server.url("/endless.ipa"), "-o", "out.json"});
  const int master = terminalFor(options);
  LaunchedFeedsmith child(options);
  ::close(options.standardError);
  // Read until the line is on the terminal, then interrupt the transfer.
  std::string drawn;
  char buffer[4096];
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (drawn.find("\rDownloading endless.ipa: ") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    drawn.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_THAT(drawn, HasSubstr("\rDownloading endless.ipa: "));
  ::kill(child.pid(), SIGINT);
  drawn += readTerminal(master);
  ::close(master);
  EXPECT_EQ(child.wait().status, 130);
  EXPECT_TRUE(drawn.ends_with("\r\x1b[K")) << drawn;
  w.expectNothingLeft();
}

std::size_t widest(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::size_t columns = 0;
  for (std::size_t i = from; i < lines.size(); ++i) columns = std::max(columns, testing::shownColumns(lines[i]));
  return columns;
}

TEST(RemotePackage, TheProgressLineFitsTheTerminalAsItIsResized) {
  Workspace w;
  PackageServer server(w.package);
  // A long name, with a C1 control (CSI) that must reach the terminal escaped.
  const std::string name = "X%C2%9BAcme-Enterprise-Notes-Internal-Build-2024.05.01-release-candidate.ipa";
  LaunchOptions options = runIn(w, with({"new", "--ipa", server.url("/crawl/" + name), "-o", "out.json"}, kFixed));
  const int master = terminalFor(options, 30);
  LaunchedFeedsmith child(options);
  ::close(options.standardError);

  // At 30 columns, then resized to 80 (as a terminal does: the new size, then SIGWINCH), then back to 30.
  std::string drawn;
  readUntil(master, drawn, [](const auto& lines) { return lines.size() >= 3; });
  const std::size_t narrow = testing::drawnLines(drawn).size();
  ASSERT_GE(narrow, 3u) << drawn;
  EXPECT_LE(widest(testing::drawnLines(drawn)), 29u) << drawn;

  testing::resizeTerminal(master, 80);
  ::kill(child.pid(), SIGWINCH);
  readUntil(master, drawn, [&](const auto& lines) { return widest(lines, narrow) > 29; });
  const std::size_t wide = testing::drawnLines(drawn).size();
  EXPECT_GT(widest(testing::drawnLines(drawn), narrow), 29u) << "the resize was not followed: " << drawn;

  testing::resizeTerminal(master, 30);
  ::kill(child.pid(), SIGWINCH);
  drawn += readTerminal(master);
  ::close(master);
  ASSERT_EQ(child.wait().status, 0);

  const std::vector<std::string> lines = testing::drawnLines(drawn);
  EXPECT_LE(widest(lines), 79u) << drawn;
  // Once narrow again, every line fits it: the first narrow line after the resize marks the moment.
  std::size_t back = wide;
  while (back < lines.size() && testing::shownColumns(lines[back]) > 29) ++back;
  ASSERT_LT(back, lines.size()) << "never narrow again: " << drawn;
  EXPECT_LE(widest(lines, back), 29u) << drawn;
  EXPECT_TRUE(drawn.ends_with("\r\x1b[K")) << drawn;
  EXPECT_THAT(drawn, HasSubstr("\\u009BAcme-"));
  EXPECT_EQ(drawn.find("\xc2\x9b"), std::string::npos) << "a raw control reached the terminal";
}

// A last segment longer than a file system takes in one name (304 bytes) is saved under a shorter name;
// the name on the progress line and the address in the source are the whole ones.
TEST(RemotePackage, ANameLongerThanTheFileSystemTakesIsShortenedForTheFileOnly) {
  Workspace w;
  PackageServer server(w.package);
  std::string encoded, name;
  for (int i = 0; i < 150; ++i) {
    encoded += "%C3%A9";
    name += "\u00e9";
  }
  encoded += ".ipa";
  name += ".ipa";
  const std::string address = server.url("/slow/" + encoded);
  LaunchOptions options = runIn(w, with({"new", "--ipa", address, "-o", "out.json"}, kFixed));
  const int master = terminalFor(options, 400);
  LaunchedFeedsmith child(options);
  ::close(options.standardError);
  std::string drawn = readTerminal(master);
  ::close(master);
  RunResult run = child.wait();
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_THAT(drawn, HasSubstr("\rDownloading " + name + ": "));
  EXPECT_EQ(entryOf(w.dir / "out.json")["apps"][0]["versions"][0]["downloadURL"], address);
  fs::remove(w.dir / "out.json");
  w.expectNothingLeft();

  // Several at once, as verify fetches them, each under its shortened name.
  TestDir folder;
  std::vector<Outcome<DownloadedPackage>> got = downloadPackages(
      std::vector<std::string>{server.url("/named/" + encoded), server.url("/named/App.ipa")}, folder.path());
  ASSERT_EQ(got.size(), 2u);
  for (const auto& package : got) {
    ASSERT_TRUE(package.ok()) << package.failure();
    EXPECT_EQ(readFile(package.value().path), w.package);
  }
  EXPECT_EQ(got[0].value().path.filename().string(), name.substr(0, 250) + ".ipa");
  EXPECT_EQ(got[1].value().path.filename().string(), "App.ipa");
}

TEST(DownloadedPackageName, IsTheLastSegmentDecodedAndMadeSafe) {
  const struct {
    const char* address;
    const char* name;
  } cases[] = {
      {"https://example.com/releases/My%20App.ipa", "My App.ipa"},
      {"https://example.com/App.ipa?token=abc#top", "App.ipa"},
      {"https://example.com/d/%2E%2E%2Fescape.ipa", ".._escape.ipa"},
      {"https://example.com/a%00b.ipa", "a_b.ipa"},
      {"https://example.com/%E2%9C%85.ipa", "\u2705.ipa"},
      {"https://example.com/downloads/", "package.ipa"},
      {"https://example.com", "package.ipa"},
      {"https://example.com/%2e%2e", "package.ipa"},
  };
  for (const auto& c : cases) EXPECT_EQ(downloadedPackageName(c.address), c.name) << c.address;
}

}  // namespace
}  // namespace feedsmith::testing
