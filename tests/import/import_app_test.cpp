// The import in process: every field of the app entry, where it comes from,
// and that the temporary folder is gone after every exit.
#include "import/import_app.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "fixtures/example_app.h"
#include "fixtures/image_builder.h"
#include "import/import_support.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using testing::ExampleApp;
using testing::TestDir;
using ::testing::UnorderedElementsAre;

// The colours a tint falls back to, as six upper-case hex digits without a `#`. Tests that end in
// the fallback check membership only, so they don't pin which entry is picked.
const std::set<std::string> kPalette = {"FF3B30", "FF9500", "FFCC00", "34C759", "007AFF", "AF52DE", "A2845E"};

// Keeps the list's order and any duplicates, so a matcher on the result still notices a permission
// listed twice.
std::vector<std::string> names(const std::vector<Permission>& permissions) {
  std::vector<std::string> out;
  for (const auto& p : permissions) out.push_back(p.name);
  return out;
}

TEST(ImportApp, ReadsEveryFieldFromThePackage) {
  TestDir dir;
  testing::PrivateTemporaryFolder tmp(dir);
  // The space is deliberate: the placeholder download address must carry it percent-encoded, as
  // `My%20Notes.ipa`.
  auto ipa = dir / "My Notes.ipa";
  testing::writeExampleIpa(ipa);

  auto [app, application] = importApp(AppOptions{}, ipa);

  const std::string base = settings::kPlaceholderImageBase;
  EXPECT_EQ(app.name, "My Notes");
  EXPECT_EQ(app.bundleIdentifier, "com.Example.Notes");  // case kept
  // The entry keeps the identifier's case, but placeholder addresses use it in lower case:
  // com.Example.Notes becomes the seed com.example.notes.
  EXPECT_EQ(app.iconURL, base + "/seed/com.example.notes/512/512");
  EXPECT_EQ(app.developerName, "Example Team");
  EXPECT_EQ(app.localizedDescription, "My amazing app description.");
  EXPECT_FALSE(app.subtitle);
  EXPECT_FALSE(app.category);
  // An ASSERT, because the next line dereferences the optional and must not run when it is empty.
  ASSERT_TRUE(app.tintColor);
  EXPECT_TRUE(kPalette.count(*app.tintColor)) << *app.tintColor;

  ASSERT_EQ(app.screenshots.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const Screenshot& s = app.screenshots[n - 1];
    // Addresses count from 1 and the vector from 0: n = 1 checks screenshots[0], whose seed ends
    // in `_1`.
    EXPECT_EQ(s.imageURL, base + "/seed/com.example.notes_" + std::to_string(n) + "/1284/2778");
    EXPECT_EQ(s.width, 1284);
    EXPECT_EQ(s.height, 2778);
  }

  // The identity keys go; get-task-allow goes because the app itself sets it false, though the extension sets it true.
  EXPECT_THAT(names(app.permissions.entitlements), UnorderedElementsAre("aps-environment", "keychain-access-groups",
                                                                        "com.apple.security.application-groups"));
  // Privacy entries are checked by position, so their order is part of the expectation, unlike
  // that of the entitlements above.
  ASSERT_EQ(app.permissions.privacy.size(), 2u);
  EXPECT_EQ(app.permissions.privacy[0].name, "NSCameraUsageDescription");
  EXPECT_EQ(app.permissions.privacy[0].description, "Scan documents into your notes.");
  EXPECT_EQ(app.permissions.privacy[1].name, "NSPhotoLibraryUsageDescription");

  ASSERT_EQ(app.versions.size(), 1u);
  const AppVersion& v = app.versions[0];
  EXPECT_EQ(v.version, "2.1");
  EXPECT_EQ(v.buildVersion, "45") << "the bundle's CFBundleVersion";
  // The date isn't known in advance, so only its form is checked: a date, `T`, a time to the
  // second, then `Z` or an offset such as `+02:00`. regex_match needs the whole text to fit, so
  // fractions of a second would fail.
  EXPECT_TRUE(std::regex_match(v.date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))"))) << v.date;
  EXPECT_EQ(v.localizedDescription, "Bug fixes and improvements.");
  EXPECT_EQ(v.downloadURL, std::string(settings::kPlaceholderDownloadBase) + "My%20Notes.ipa");
  // Size and digest are worked out from the file itself, so these expectations hold when the
  // example package changes.
  const std::string bytes = testing::readFile(ipa);
  EXPECT_EQ(v.size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(v.sha256, testing::sha256Hex(bytes));
  EXPECT_EQ(v.minOSVersion, "15.0.0");

  // The bundle's own texts outlive the unpacked folder.
  EXPECT_EQ(application.name(), "My Notes");
  EXPECT_EQ(application.version(), "2.1");
  EXPECT_EQ(application.buildVersion(), "45");
  // Checked while `application` is still in scope: the folder must be gone when importApp returns,
  // not when the returned object is destroyed.
  EXPECT_TRUE(tmp.empty());
}

TEST(ImportApp, GivenOptionsWinAndAreStoredAsTyped) {
  TestDir dir;
  testing::PrivateTemporaryFolder tmp(dir);
  auto ipa = dir / "Notes.ipa";
  testing::writeExampleIpa(ipa);

  AppOptions options;
  options.appName = "Other";
  options.appDeveloper = "Acme";
  // An empty text counts as given: the entry gets "" and not the default description. The same
  // holds for the version description below.
  options.appDescription = "";
  options.appSubtitle = "Write it down";
  options.appCategory = "productivity";
  // Nothing is normalised: the short form with its `#` is stored as it is, and the date below
  // gains no time.
  options.appTintColor = "#abc";
  options.appIcon = "https://cdn.example.org/icon.png";
  options.versionDate = "2024-05-01";
  options.versionDescription = "";
  options.versionDownloadURL = "https://cdn.example.org/builds/Notes-2.1.ipa";

  auto [app, application] = importApp(options, ipa);
  EXPECT_EQ(app.name, "Other");
  // The option changes the entry only; the application object still reports the name in the
  // bundle.
  EXPECT_EQ(application.name(), "My Notes");
  EXPECT_EQ(app.developerName, "Acme");
  EXPECT_EQ(app.localizedDescription, "");
  EXPECT_EQ(app.subtitle, "Write it down");
  EXPECT_EQ(app.category, "productivity");
  EXPECT_EQ(app.tintColor, "#abc");
  EXPECT_EQ(app.iconURL, "https://cdn.example.org/icon.png");
  EXPECT_EQ(app.versions[0].date, "2024-05-01");
  EXPECT_EQ(app.versions[0].localizedDescription, "");
  EXPECT_EQ(app.versions[0].downloadURL, "https://cdn.example.org/builds/Notes-2.1.ipa");
  EXPECT_TRUE(tmp.empty());
}

TEST(ImportApp, DeveloperNameComesFromTheSignatureWithoutAProfile) {
  // The second name has letters outside ASCII, which must come through the signature unchanged.
  for (std::string signer : {"Jane Doe", "José Núñez"}) {
    SCOPED_TRACE(signer);
    TestDir dir;
    auto ipa = dir / "Notes.ipa";
    ExampleApp example;
    example.teamName = "";
    example.signerName = signer;
    testing::writeExampleIpa(ipa, example);
    EXPECT_EQ(importApp(AppOptions{}, ipa).first.developerName, signer);
  }
}

TEST(ImportApp, BundleIdentifierThatCannotFormAnAddress) {
  TestDir dir;
  testing::PrivateTemporaryFolder tmp(dir);
  auto ipa = dir / "Notes.ipa";
  ExampleApp example;
  // The space is what keeps this identifier from forming an address.
  example.identifier = "com.example.bad id";
  testing::writeExampleIpa(ipa, example);

  // Written as try and catch because the message is checked as well as the type. FAIL() leaves the
  // test at once, and an exception of another type escapes and fails it too.
  try {
    importApp(AppOptions{}, ipa);
    FAIL() << "the import should fail without an icon option";
  } catch (const ValidationError& e) {
    EXPECT_STREQ(e.what(), "The provided .ipa's bundle identifier is invalid.");
  }
  EXPECT_TRUE(tmp.empty());

  // With an icon given the identifier is not examined for the icon, and placeholder screenshots that cannot be
  // formed are left out, with a warning on standard error.
  AppOptions options;
  options.appIcon = "https://cdn.example.org/icon.png";
  ::testing::internal::CaptureStderr();
  auto app = importApp(options, ipa).first;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "\u26A0\uFE0F The bundle identifier \"com.example.bad id\" cannot form every placeholder screenshot "
            "address: the app is listed with 0 of 3.\n");
  EXPECT_EQ(app.bundleIdentifier, "com.example.bad id");
  EXPECT_TRUE(app.screenshots.empty());
  EXPECT_TRUE(tmp.empty());
}

TEST(ImportApp, FailuresLeaveNoTemporaryFolder) {
  TestDir dir;
  testing::PrivateTemporaryFolder tmp(dir);
  testing::writeFile(dir / "garbage.ipa", "this is not a zip archive at all");
  // Only this case pins ArchiveError; the two below ask for no more than Error.
  EXPECT_THROW(importApp(AppOptions{}, dir / "garbage.ipa"), ArchiveError);
  EXPECT_THROW(importApp(AppOptions{}, dir / "missing.ipa"), Error);
  // A FIFO in place of a package fails like any unreadable one instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe.ipa").c_str(), 0600), 0);
  EXPECT_THROW(importApp(AppOptions{}, dir / "pipe.ipa"), Error);
  // One check covers all three failures, since they share `tmp` and a folder left by any of them
  // would still be there.
  EXPECT_TRUE(tmp.empty());
}

// Serves one screenshot, doing `beforeAnswer` first: a way to act while the import is under way.
class ScreenshotServer {
 public:
  // The port is bound before the thread starts, so url() is right as soon as the constructor
  // returns.
  explicit ScreenshotServer(std::function<void()> beforeAnswer) {
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    // The callback is captured by copy, because the constructor's parameter is gone by the time a
    // request arrives.
    server_.Get("/shot.png", [beforeAnswer](const httplib::Request&, httplib::Response& res) {
      // Runs on a server thread while the importer waits for its answer, so the change is complete
      // before the import goes on.
      beforeAnswer();
      res.set_content(testing::pngImage(10, 20), "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind return, which lets join() finish. Both must happen before the
  // members go: the thread uses `server_`, and destroying a joinable std::thread ends the program.
  ~ScreenshotServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/shot.png"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The digest is started before the unpacking; what is written must still be the
// package as it is when the version entry is made.
TEST(ImportApp, SizeAndDigestAreOfThePackageAsItIsWhenTheVersionIsMade) {
  // `change` is what happens to the package during the import; `gone` selects the expectations for
  // a package that no longer exists.
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    bool gone;
  } cases[] = {
      {"replaced by another file",
       [](const std::filesystem::path& ipa) {
         // Written beside the package and renamed over it, so the path leads to a different file,
         // while a handle opened earlier still reads the old one.
         testing::writeFile(ipa.parent_path() / "next.ipa", "another package altogether");
         std::filesystem::rename(ipa.parent_path() / "next.ipa", ipa);
       },
       false},
      {"rewritten in place",
       [](const std::filesystem::path& ipa) {
         std::string bytes = testing::readFile(ipa);
         // Flips the lowest bit of the last byte, for example 0x00 to 0x01. The size stays the
         // same, so comparing sizes cannot reveal this change.
         bytes.back() ^= 1;
         testing::writeFile(ipa, bytes);
       },
       false},
      {"removed", [](const std::filesystem::path& ipa) { std::filesystem::remove(ipa); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    testing::PrivateTemporaryFolder tmp(dir);
    testing::CapturedLog log(dir);
    auto ipa = dir / "Notes.ipa";
    testing::writeExampleIpa(ipa);
    // The callback refers to `c` and `ipa`. Both outlive the server, which is declared after them
    // and joins its thread when destroyed.
    ScreenshotServer server([&] { c.change(ipa); });

    AppOptions options;
    // A given screenshot has to be fetched to be measured, and that request is what triggers the
    // change.
    options.appScreenshots = {server.url()};
    auto [app, application] = importApp(options, ipa);
    ASSERT_EQ(app.screenshots.size(), 1u);
    EXPECT_EQ(app.screenshots[0].height, 20);

    const AppVersion& v = app.versions.at(0);
    if (c.gone) {
      // A vanished package doesn't fail the import: the size falls to 0, the digest stays unset,
      // and each gets a log line, the size first.
      EXPECT_EQ(v.size, 0);
      EXPECT_FALSE(v.sha256);
      auto lines = log.lines();
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_NE(lines[0].find("Failed to determine .ipa size. "), std::string::npos) << lines[0];
      EXPECT_NE(lines[1].find("Failed to calculate SHA256 hash for .ipa. "), std::string::npos) << lines[1];
    } else {
      // Read after the change, so the new bytes are expected: for the replaced package a size of
      // 26, the length of its text.
      const std::string bytes = testing::readFile(ipa);
      EXPECT_EQ(v.size, static_cast<std::int64_t>(bytes.size()));
      EXPECT_EQ(v.sha256, testing::sha256Hex(bytes));
      EXPECT_TRUE(log.lines().empty());
    }
    EXPECT_TRUE(tmp.empty());
  }
}

TEST(ImportApp, AccentColourComesFromTheAssetCatalogue) {
  auto shared = testing::sharedFixtures();
  // Without the shared fixtures the test is skipped, not failed.
  if (shared.empty()) GTEST_SKIP() << testing::sharedFixturesMissing();
  TestDir dir;
  ExampleApp example;
  example.accentColorName = "AccentColor";
  example.assetCatalog = testing::readFile(shared / "asset-catalogs/installassistant-browser-macos.car");
  testing::writeExampleIpa(dir / "Notes.ipa", example);
  EXPECT_EQ(importApp(AppOptions{}, dir / "Notes.ipa").first.tintColor, "FFDC32");

  // A name the catalogue does not hold falls back to a system colour.
  example.accentColorName = "NoSuchColor";
  testing::writeExampleIpa(dir / "Other.ipa", example);
  // Only the colour name differs from the first package; the catalogue is still there, so the
  // lookup itself has to miss.
  auto tint = importApp(AppOptions{}, dir / "Other.ipa").first.tintColor;
  ASSERT_TRUE(tint);
  EXPECT_TRUE(kPalette.count(*tint)) << *tint;
}

}  // namespace
}  // namespace feedsmith
