// The version entry: defaults, the escaped download address, and the log
// messages of a package that has gone away or a date that does not parse.
#include "import/version_entry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "fixtures/plist_builder.h"
#include "fixtures/test_dir.h"
#include "import/import_support.h"

namespace feedsmith {
namespace {

using testing::CapturedLog;
using testing::TestDir;

// Writes a bundle that holds nothing but an Info.plist and opens it, so the version, build and
// minimum system that the tests expect come from the four keys set here. The application is
// returned by value, while the bundle itself stays in the caller's test directory.
SLWApplication openBundle(const TestDir& dir) {
  auto bundle = dir / "Notes.app";
  std::filesystem::create_directory(bundle);
  testing::writeFile(bundle / "Info.plist",
                     testing::encodePlist(testing::plistDict({
                                              {"CFBundleIdentifier", PlistValue{std::string("com.example.notes")}},
                                              {"CFBundleShortVersionString", PlistValue{std::string("3.0")}},
                                              {"CFBundleVersion", PlistValue{std::string("300")}},
                                              {"MinimumOSVersion", PlistValue{std::string("16.4.1")}},
                                          }),
                                          testing::PlistFormat::xml));
  auto application = SLWApplication::open(bundle);
  // ASSERT macros need a function that returns void, so a failure here is thrown; GoogleTest
  // reports the exception as a failure of the running test.
  if (!application) throw std::runtime_error("the test bundle did not open");
  return *application;
}

TEST(DefaultDownloadURL, EscapesTheFileNameAsOnePathSegment) {
  const std::string base = settings::kPlaceholderDownloadBase;
  // Only the last path component reaches the address. Escaping goes byte by byte: the two UTF-8
  // bytes of the accented letter become %C3%A9, and a percent sign becomes %25. Plus signs and
  // parentheses stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"/work/builds/Notes.ipa", "Notes.ipa"}, {"/work/builds/My Notes.ipa", "My%20Notes.ipa"},
      {"/x/100%.ipa", "100%25.ipa"},           {"/x/Caf\xC3\xA9.ipa", "Caf%C3%A9.ipa"},
      {"/x/a#b?c.ipa", "a%23b%3Fc.ipa"},       {"/x/v1.0+beta(2).ipa", "v1.0+beta(2).ipa"},
  };
  for (auto [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(defaultDownloadURL(path), base + expected);
  }
}

TEST(MakeAppVersion, APackageThatHasGoneAwayKeepsTheDefaultsAndLogsInOrder) {
  TestDir dir;
  CapturedLog log(dir);
  SLWApplication application = openBundle(dir);

  // No file is ever written at gone.ipa, and month 13 does not exist, so size, digest and date all
  // fail in one call. The two empty options leave the description and download address to their
  // defaults.
  AppVersion v = makeAppVersion(application, dir / "gone.ipa", std::string("2024-13-01"), std::nullopt, std::nullopt);
  EXPECT_EQ(v.version, "3.0");
  EXPECT_EQ(v.buildVersion, "300");
  EXPECT_EQ(v.size, 0);
  // The missing digest is what tells an unreadable package from an empty one, since both give size
  // 0.
  EXPECT_FALSE(v.sha256);
  EXPECT_EQ(v.minOSVersion, "16.4.1");
  EXPECT_EQ(v.localizedDescription, "Bug fixes and improvements.");
  // A date that slipped past the option check is logged and the moment of the import is written.
  EXPECT_TRUE(std::regex_match(v.date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))"))) << v.date;

  auto lines = log.lines();
  // The exact count matters as much as the order: size, digest, then date, one line for each
  // failure.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" error "), std::string::npos);
  EXPECT_NE(lines[0].find("[Main] Failed to determine .ipa size. "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[Main] Failed to calculate SHA256 hash for .ipa. "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("[Main] Failed to parse date 2024-13-01. "), std::string::npos) << lines[2];
}

TEST(MakeAppVersion, AGivenDateIsKeptAsTypedAndLoggedAtDebugLevel) {
  TestDir dir;
  CapturedLog log(dir);
  SLWApplication application = openBundle(dir);
  // An empty file that exists: its size is 0, yet it has a digest.
  testing::writeFile(dir / "Notes.ipa", "");

  for (std::string date : {"2024-05-01", "2024-05-01T13:45:10-07:00"}) {
    AppVersion v = makeAppVersion(application, dir / "Notes.ipa", date, std::string("Fixes."),
                                  std::string("https://cdn.example.org/n.ipa"));
    // The text is compared unchanged, so the -07:00 offset must not be converted to UTC.
    EXPECT_EQ(v.date, date);
    EXPECT_EQ(v.localizedDescription, "Fixes.");
    EXPECT_EQ(v.downloadURL, "https://cdn.example.org/n.ipa");
    EXPECT_EQ(v.size, 0);
    EXPECT_EQ(v.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");  // the empty message
  }
  auto lines = log.lines();
  // One line for each pass of the loop, so reading the empty package must log nothing.
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_NE(line.find(" debug "), std::string::npos) << line;
    EXPECT_NE(line.find("[Main] Parsed date from provided string: "), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace feedsmith
