// `feedsmith verify --remote` against a server on 127.0.0.1 in this process:
// a source written from a hosted package agrees with it until the package
// behind the address changes; downloads that fail are errors of their
// version; images that are dead, not images, or of another size are warnings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"
#include "fixtures/image_builder.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

class HostServer {
 public:
  HostServer() {
    server_.Get("/App.ipa", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(package_, "application/octet-stream");
    });
    server_.Get("/shot.png",
                [](const httplib::Request&, httplib::Response& res) { res.set_content(pngImage(3, 5), "image/png"); });
    // A body without end, as fast as the client takes it; and one that announces its length.
    server_.Get("/endless.ipa", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'P');
        return !stopping_ && sink.write(block.data(), block.size());
      });
    });
    server_.Get("/announced.ipa", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(5000, 'P'), "application/octet-stream");
    });
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>moved</html>", "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HostServer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  void host(std::string package) {
    std::lock_guard lock(mutex_);
    package_ = std::move(package);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::string package_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
  std::thread thread_;
};

struct Finding {
  std::string severity, pointer, message;
  bool operator==(const Finding&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Finding& f) {
  return out << f.severity << " " << f.pointer << ": " << f.message;
}

// The findings of `verify --remote` that come from fetching (the format checks' own are left out).
std::vector<Finding> remoteFindings(const RunResult& run) {
  std::vector<Finding> out;
  for (const json& f : json::parse(run.out)) {
    std::string message = f["message"];
    if (message.find("placeholder") != std::string::npos || f["pointer"] == "/identifier") continue;
    out.push_back({f["severity"], f["pointer"], message});
  }
  return out;
}

TEST(VerifyRemote, HostedPackagesAndImagesAreChecked) {
  TestDir dir;
  writeExampleIpa(dir / "App.ipa");
  HostServer server;
  server.host(readFile(dir / "App.ipa"));
  const std::map<std::string, std::string> env = {{"NO_PROXY", "127.0.0.1"}};
  ASSERT_EQ(runFeedsmith({"new", "--ipa", server.url("/App.ipa"), "-o", "source.json", "--app-screenshots",
                          server.url("/shot.png"), "--app-icon", server.url("/shot.png"), "--app-tint-color", "112233"},
                         dir.path(), env)
                .status,
            0);
  const std::vector<std::string> verify = {"verify", "source.json", "--remote", "--format", "json"};
  RunResult agreed = runFeedsmith(verify, dir.path(), env);
  EXPECT_EQ(agreed.status, 0) << agreed.out;
  EXPECT_EQ(remoteFindings(agreed), std::vector<Finding>{});

  // The same address now serves another build of the app (the entry lists no build, so its size and digest
  // differ); a screenshot is gone, one is a page, one is resized;
  // an older version's package is missing and another's address is a page, which only --all-versions looks at.
  ExampleApp other;
  other.build = "46";
  // So that its size differs too, and it is smaller than listed (a longer body would be stopped there). The
  // signatures' lengths vary by a byte or two from one package to the next, which can make up for the shorter
  // name: it is written again until it is smaller.
  other.displayName = "Notes";
  writeExampleIpa(dir / "Other.ipa", other);
  for (int tries = 0;
       tries < 50 && std::filesystem::file_size(dir / "Other.ipa") >= std::filesystem::file_size(dir / "App.ipa");
       ++tries)
    writeExampleIpa(dir / "Other.ipa", other);
  ASSERT_LT(std::filesystem::file_size(dir / "Other.ipa"), std::filesystem::file_size(dir / "App.ipa"));
  server.host(readFile(dir / "Other.ipa"));
  json source = json::parse(readFile(dir / "source.json"));
  json& app = source["apps"][0];
  app["versions"][0].erase("buildVersion");
  app["screenshots"].push_back({{"imageURL", server.url("/dead.png")}, {"width", 3}, {"height", 5}});
  app["screenshots"].push_back({{"imageURL", server.url("/page")}, {"width", 3}, {"height", 5}});
  app["screenshots"].push_back({{"imageURL", server.url("/shot.png")}, {"width", 30}, {"height", 50}});
  json older = app["versions"][0];
  older["version"] = "2.0";
  older["downloadURL"] = server.url("/old/App.ipa");
  app["versions"].push_back(older);
  // And an older one still points to a web page.
  older["version"] = "1.0";
  older["downloadURL"] = server.url("/page");
  app["versions"].push_back(older);
  writeFile(dir / "source.json", source.dump(2));

  RunResult changed = runFeedsmith(verify, dir.path(), env);
  EXPECT_EQ(changed.status, 1);
  std::vector<Finding> findings = remoteFindings(changed);
  const std::vector<Finding> expected = {
      {"error", "/apps/0/versions/0/size",
       "The size does not match the package " + server.url("/App.ipa") + "; clients refuse the download."},
      {"error", "/apps/0/versions/0/sha256",
       "The SHA-256 digest does not match the package " + server.url("/App.ipa") + "; clients refuse the download."},
      {"warning", "/apps/0/screenshots/1/imageURL",
       "The image at " + server.url("/dead.png") + " cannot be fetched: the server answered 404 Not Found."},
      {"warning", "/apps/0/screenshots/2/imageURL",
       "The address " + server.url("/page") + " does not answer with an image."},
      {"warning", "/apps/0/screenshots/3",
       "The screenshot's listed size differs from the image at " + server.url("/shot.png") + "."},
  };
  EXPECT_EQ(findings, expected);

  std::vector<std::string> all = verify;
  all.push_back("--all-versions");
  std::vector<Finding> everyVersion = remoteFindings(runFeedsmith(all, dir.path(), env));
  ASSERT_EQ(everyVersion.size(), expected.size() + 2);
  EXPECT_EQ(everyVersion[2], (Finding{"error", "/apps/0/versions/1/downloadURL",
                                      "Failed to download the .ipa at " + server.url("/old/App.ipa") +
                                          ": the server answered 404 Not Found."}));
  EXPECT_EQ(everyVersion[3], (Finding{"error", "/apps/0/versions/2/downloadURL",
                                      "The .ipa at " + server.url("/page") +
                                          " is a web page (text/html), not a zip archive: give the address of the "
                                          "package itself, not of a page that links to it."}));
}

// verify --ipa takes an address as new and update do: downloaded, compared, and removed afterwards.
TEST(VerifyRemote, APackageGivenByAddressIsComparedLikeALocalOne) {
  TestDir dir;
  writeExampleIpa(dir / "App.ipa");
  HostServer server;
  server.host(readFile(dir / "App.ipa"));
  const std::map<std::string, std::string> env = {{"NO_PROXY", "127.0.0.1"}};
  ASSERT_EQ(runFeedsmith({"new", "--ipa", "App.ipa", "-o", "source.json"}, dir.path(), env).status, 0);
  RunResult agreed =
      runFeedsmith({"verify", "source.json", "--ipa", server.url("/App.ipa"), "--format", "json"}, dir.path(), env);
  EXPECT_EQ(agreed.status, 0) << agreed.out;
  EXPECT_EQ(remoteFindings(agreed), std::vector<Finding>{});

  json source = json::parse(readFile(dir / "source.json"));
  source["apps"][0]["versions"][0]["size"] = 1;
  writeFile(dir / "source.json", source.dump());
  RunResult differs =
      runFeedsmith({"verify", "source.json", "--ipa", server.url("/App.ipa"), "--format", "json"}, dir.path(), env);
  EXPECT_EQ(differs.status, 1);
  std::vector<Finding> findings = remoteFindings(differs);
  ASSERT_EQ(findings.size(), 1u) << differs.out;
  EXPECT_EQ(findings[0].pointer, "/apps/0/versions/0/size");
  EXPECT_EQ(findings[0].message,
            "The size does not match the package " + server.url("/App.ipa") + "; clients refuse the download.");
  EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"App.ipa", "source.json"}));
}

// A package's body is stopped once it passes the size its version lists, since it can no longer match:
// the finding is that size, with the length the server announced where it did. Nothing is left behind.
TEST(VerifyRemote, ABodyPastTheListedSizeIsStoppedThere) {
  TestDir dir;
  fs::create_directory(dir / "tmp");
  writeExampleIpa(dir / "App.ipa");
  HostServer server;
  const std::map<std::string, std::string> env = {{"NO_PROXY", "127.0.0.1"}, {"TMPDIR", (dir / "tmp").string()}};
  ASSERT_EQ(runFeedsmith({"new", "--ipa", "App.ipa", "-o", "source.json"}, dir.path(), env).status, 0);
  json source = json::parse(readFile(dir / "source.json"));
  json& versions = source["apps"][0]["versions"];
  versions[0]["downloadURL"] = server.url("/endless.ipa");
  versions[0]["size"] = 743;
  json announced = versions[0];
  announced["version"] = "0.9";
  announced["downloadURL"] = server.url("/announced.ipa");
  versions.push_back(announced);
  writeFile(dir / "source.json", source.dump(2));

  RunResult run =
      runFeedsmith({"verify", "source.json", "--remote", "--all-versions", "--format", "json"}, dir.path(), env);
  EXPECT_EQ(run.status, 1);
  std::vector<json> sizes;
  for (const json& f : json::parse(run.out))
    if (f["pointer"].get<std::string>().ends_with("/size")) sizes.push_back(f);
  ASSERT_EQ(sizes.size(), 2u) << run.out;
  const struct {
    std::string pointer, address, expected;
  } cases[] = {
      {"/apps/0/versions/0/size", server.url("/endless.ipa"), "more than 743"},
      {"/apps/0/versions/1/size", server.url("/announced.ipa"), "5000"},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sizes[i]["pointer"], cases[i].pointer);
    EXPECT_EQ(sizes[i]["message"],
              "The size does not match the package " + cases[i].address + "; clients refuse the download.");
    EXPECT_EQ(sizes[i]["expected"], cases[i].expected);
    EXPECT_EQ(sizes[i]["found"], "743");
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// Reports name an address with its password masked, in the findings and in the values they quote.
TEST(VerifyRemote, ReportsMaskPasswords) {
  TestDir dir;
  writeExampleIpa(dir / "App.ipa");
  HostServer server;
  server.host(readFile(dir / "App.ipa"));
  const std::map<std::string, std::string> env = {{"NO_PROXY", "127.0.0.1"}};
  ASSERT_EQ(
      runFeedsmith({"new", "--ipa", "App.ipa", "-o", "source.json", "--app-tint-color", "112233"}, dir.path(), env)
          .status,
      0);
  auto secret = [&](const std::string& path) {
    return "http://alice:s3cret@" + server.url(path).substr(std::string("http://").size());
  };
  json source = json::parse(readFile(dir / "source.json"));
  source["apps"][0]["versions"][0]["downloadURL"] = secret("/gone.ipa");
  source["apps"][0]["screenshots"] = json::array({{{"imageURL", secret("/dead.png")}}});
  writeFile(dir / "source.json", source.dump(2));
  const std::string masked = "http://alice:****@" + server.url("").substr(std::string("http://").size());
  for (const char* format : {"text", "json"}) {
    SCOPED_TRACE(format);
    RunResult run = runFeedsmith({"verify", "source.json", "--remote", "--format", format}, dir.path(), env);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out + run.err, ::testing::Not(HasSubstr("s3cret")));
    EXPECT_THAT(run.out, HasSubstr("Failed to download the .ipa at " + masked + "/gone.ipa"));
    EXPECT_THAT(run.out, HasSubstr("The image at " + masked + "/dead.png cannot be fetched"));
  }
}

}  // namespace
}  // namespace feedsmith::testing
