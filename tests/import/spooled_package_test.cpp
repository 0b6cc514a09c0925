// Packages by address, spooled without the entries no step reads: the import
// gives what the same file gives locally, digest and size of the whole body
// included, whether the download left nothing out (data descriptors), the
// data of a resource, or bytes the import turns out to need (an executable
// named with a dot, an entry hidden in a resource's data): those are
// downloaded again, whole, which the debug log says and the output does not.
// verify's hosted checks read them the same way.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "fixtures/digest.h"
#include "fixtures/example_app.h"
#include "fixtures/ipa_builder.h"
#include "fixtures/run_binary.h"
#include "fixtures/test_dir.h"
#include "fixtures/zip_writer.h"
#include "formats/plist/plist.h"
#include "import/remote_package.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;

// Serves each package at /<name>, counting the requests for each.
class PackagesServer {
 public:
  explicit PackagesServer(std::map<std::string, std::string> packages) : packages_(std::move(packages)) {
    server_.Get(R"(/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.matches[1];
      {
        std::lock_guard lock(mutex_);
        ++requests_[name];
      }
      const auto found = packages_.find(name);
      if (found == packages_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(found->second, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PackagesServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }
  int requests(const std::string& name) {
    std::lock_guard lock(mutex_);
    return requests_[name];
  }

 private:
  std::map<std::string, std::string> packages_;
  httplib::Server server_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
  std::thread thread_;
};

std::string noise(std::size_t size) { return testing::incompressible(size, 99); }

// The example app with a resource no step reads, stored, as large packages hold them.
IpaContents withResource() {
  IpaContents ipa = exampleIpaContents();
  ZipEntry resource("Payload.bin", noise(3 << 20));
  resource.deflate = false;
  ipa.app.files.push_back(resource);
  return ipa;
}

void put16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
}
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value & 0xffff);
  put16(bytes, at + 2, value >> 16);
}

// An archive whose central directory gives, for the app's Info.plist, a local
// entry hidden in the data of a resource (another app's Info.plist) rather
// than the one the stream shows: the download leaves that data out as a
// resource's, and the reader must not take its holes for the Info.plist.
std::string hiddenInfoPlist() {
  IpaContents shown = exampleIpaContents();
  const std::string infoName = "Payload/" + shown.appFolder + "/Info.plist";
  ExampleApp other;
  other.identifier = "com.example.hidden";
  other.displayName = "Hidden";
  ZipEntry hidden;
  for (const ZipEntry& entry : ipaEntries(exampleIpaContents(other)))
    if (entry.name == infoName) hidden = entry;
  hidden.deflate = false;
  const std::string inner = zipBytes({hidden});
  const std::string innerLocal = inner.substr(0, inner.find("PK\1\2"));

  std::vector<ZipEntry> entries = ipaEntries(shown);
  const std::string coverName = "Payload/" + shown.appFolder + "/Cover.bin";
  ZipEntry cover(coverName, innerLocal);
  cover.deflate = false;
  entries.push_back(cover);
  std::string outer = zipBytes(entries);

  // The cover's data: after its local header, name and extra field.
  std::size_t coverData = std::string::npos;
  for (std::size_t at = outer.find("PK\3\4"); at < outer.find("PK\1\2"); at = outer.find("PK\3\4", at + 1)) {
    const std::size_t nameLength = std::uint8_t(outer[at + 26]) | (std::uint8_t(outer[at + 27]) << 8);
    const std::size_t extraLength = std::uint8_t(outer[at + 28]) | (std::uint8_t(outer[at + 29]) << 8);
    if (outer.compare(at + 30, nameLength, coverName) == 0) coverData = at + 30 + nameLength + extraLength;
  }
  EXPECT_NE(coverData, std::string::npos);
  for (std::size_t at = outer.find("PK\1\2"); at != std::string::npos; at = outer.find("PK\1\2", at + 1)) {
    const std::size_t nameLength = std::uint8_t(outer[at + 28]) | (std::uint8_t(outer[at + 29]) << 8);
    if (outer.compare(at + 46, nameLength, infoName) != 0) continue;
    outer.replace(at + 10, 2, innerLocal, 8, 2);     // method
    outer.replace(at + 16, 12, innerLocal, 14, 12);  // CRC-32 and sizes
    put32(outer, at + 42, static_cast<std::uint32_t>(coverData));
  }
  return outer;
}

// The options that would otherwise differ between two runs: the date and the random tint.
const std::vector<std::string> kFixed = {"--version-date", "2024-05-01", "--app-tint-color", "112233"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const char kRefetched[] = "it is downloaded again, whole.";

TEST(SpooledPackage, ImportsByAddressAsTheLocalFileWhateverWasLeftOut) {
  IpaContents dotted = withResource();
  dotted.app.info.set("CFBundleExecutable", PlistValue{std::string("Notes.bin")});
  IpaContents described = withResource();
  described.archiveUtilityStyle = true;
  struct Case {
    const char* name;
    std::string package;
    bool refetched;
  };
  const std::vector<Case> cases = {
      {"resource.ipa", ipaBytes(withResource()), false},
      {"dotted-executable.ipa", ipaBytes(dotted), true},
      {"data-descriptors.ipa", ipaBytes(described), false},
      {"hidden-info-plist.ipa", hiddenInfoPlist(), true},
  };
  std::map<std::string, std::string> packages;
  for (const Case& c : cases) packages[c.name] = c.package;
  PackagesServer server(packages);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    fs::create_directory(dir / "tmp");
    writeFile(dir / c.name, c.package);
    const std::map<std::string, std::string> environment = {
        {"TMPDIR", (dir / "tmp").string()}, {"NO_PROXY", "127.0.0.1"}, {"FEEDSMITH_LOG", (dir / "log").string()}};
    const RunResult local =
        runFeedsmith(with({"new", "--ipa", c.name, "-o", "local.json"}, kFixed), dir.path(), environment);
    ASSERT_EQ(local.status, 0) << local.err;
    const std::string address = server.url(c.name);
    const RunResult remote =
        runFeedsmith(with({"new", "--ipa", address, "-o", "remote.json"}, kFixed), dir.path(), environment);
    ASSERT_EQ(remote.status, 0) << remote.err;
    EXPECT_EQ(remote.err, "");

    nlohmann::json expected = nlohmann::json::parse(readFile(dir / "local.json"));
    expected["apps"][0]["versions"][0]["downloadURL"] = address;
    const nlohmann::json got = nlohmann::json::parse(readFile(dir / "remote.json"));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got["apps"][0]["versions"][0]["sha256"], sha256Hex(c.package));
    EXPECT_EQ(got["apps"][0]["versions"][0]["size"], c.package.size());
    EXPECT_EQ(server.requests(c.name), c.refetched ? 2 : 1);
    EXPECT_EQ(readFile(dir / "log").find(kRefetched) != std::string::npos, c.refetched);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the import left files in its temporary folder";

    // verify's hosted checks read the package the same way, and find it as listed.
    const RunResult verify = runFeedsmith({"verify", "remote.json", "--remote"}, dir.path(), environment);
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(server.requests(c.name), c.refetched ? 4 : 2);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "verify left files in its temporary folder";
  }
}

// Several addresses are fetched together before the first import; one the import needs whole is fetched again.
TEST(SpooledPackage, PackagesFetchedTogetherAreFetchedAgainOneByOne) {
  IpaContents dotted = withResource();
  dotted.app.info.set("CFBundleExecutable", PlistValue{std::string("Notes.bin")});
  ExampleApp sketch;
  sketch.identifier = "com.example.sketch";
  sketch.displayName = "Sketch";
  IpaContents plain = exampleIpaContents(sketch);
  const std::string first = ipaBytes(dotted), second = ipaBytes(plain);
  PackagesServer server({{"Notes.ipa", first}, {"Sketch.ipa", second}});
  TestDir dir;
  fs::create_directory(dir / "tmp");
  const RunResult run = runFeedsmith(
      with({"new", "-o", "source.json", "--ipa", server.url("Notes.ipa"), "--ipa", server.url("Sketch.ipa")}, kFixed),
      dir.path(), {{"TMPDIR", (dir / "tmp").string()}, {"NO_PROXY", "127.0.0.1"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(server.requests("Notes.ipa"), 2);
  EXPECT_EQ(server.requests("Sketch.ipa"), 1);
  const nlohmann::json apps = nlohmann::json::parse(readFile(dir / "source.json"))["apps"];
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0]["versions"][0]["sha256"], sha256Hex(first));
  EXPECT_EQ(apps[1]["versions"][0]["sha256"], sha256Hex(second));
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the run left files in its temporary folder";
}

TEST(SpooledPackage, TheFileHasTheBodysLengthWithHolesWhereDataWasLeftOut) {
  const std::string package = ipaBytes(withResource());
  IpaContents described = withResource();
  described.archiveUtilityStyle = true;
  const std::string whole = ipaBytes(described);
  PackagesServer server({{"resource.ipa", package}, {"whole.ipa", whole}});
  TestDir dir;

  const DownloadedPackage spooled = downloadPackage(server.url("resource.ipa"), dir.path());
  EXPECT_EQ(spooled.size, static_cast<std::int64_t>(package.size()));
  EXPECT_EQ(spooled.sha256, sha256Hex(package));
  EXPECT_EQ(fs::file_size(spooled.path), package.size());
  ASSERT_TRUE(spooled.kept);
  // The resource's 3 MiB are all that is left out, and they take no room on the disk.
  EXPECT_EQ(package.size() - spooled.kept->size(), std::uint64_t{3} << 20);
  struct stat st {};
  ASSERT_EQ(::stat(spooled.path.c_str(), &st), 0);
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, package.size() - (std::uint64_t{2} << 20));
  const std::string written = readFile(spooled.path);
  for (const ByteRange& range : spooled.kept->ranges())
    EXPECT_TRUE(written.compare(range.start, range.end - range.start, package, range.start, range.end - range.start) ==
                0);

  // Where nothing is left out, nothing says so; asked for whole, nothing is left out either.
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  EXPECT_FALSE(downloadPackage(server.url("whole.ipa"), dir / "a").kept);
  const DownloadedPackage asked =
      downloadPackage(server.url("resource.ipa"), dir / "b", packageDownloads(), Spool::whole);
  EXPECT_FALSE(asked.kept);
  EXPECT_TRUE(readFile(asked.path) == package);
}

}  // namespace
}  // namespace feedsmith::testing
