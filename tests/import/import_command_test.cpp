// `new --ipa` and `update --ipa` run as a publisher runs them: the outcome
// lines, the file written, and what is left behind after failures and
// interruptions.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures/digest.h"
#include "fixtures/example_app.h"
#include "fixtures/image_builder.h"
#include "fixtures/run_binary.h"
#include "fixtures/test_dir.h"
#include "fixtures/wrapped_zip_writer.h"

extern char** environ;

namespace feedsmith {
namespace {

using testing::ExampleApp;
using testing::runFeedsmith;
using testing::TestDir;

// `new` prints this when no --version-download-url is given, because the address it wrote is only
// a placeholder.
const std::string kRemindApp =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this app in the "
    "source.\n";
// `update` prints this after adding an app or a version without --version-download-url. A run that
// only refreshes a listed entry doesn't.
const std::string kRemindVersion =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this version in the "
    "source.\n";

// One test's working folder, with a private TMPDIR inside it so that whatever a run leaves behind
// can be seen. `dir` must stay declared before `tmp`, whose initialiser uses it.
struct Workspace {
  TestDir dir;
  std::filesystem::path tmp = dir / "tmp";
  Workspace() { std::filesystem::create_directory(tmp); }
  // Runs with `dir` as the working folder, which is why tests can pass bare names such as
  // "Notes.ipa" and look for the results in `dir`.
  testing::RunResult run(const std::vector<std::string>& args) {
    return runFeedsmith(args, dir.path(), {{"TMPDIR", tmp.string()}});
  }
  // is_empty throws when the folder doesn't exist, so a run that removed TMPDIR itself would fail
  // the test too.
  bool nothingLeftInTmp() const { return std::filesystem::is_empty(tmp); }
};

// A package past 4 GiB without ZIP64 records, imported as a publisher would: the same names and the size
// and digest of the whole file. Slow (labelled so in ctest) only because the whole file is hashed, twice.
TEST(ImportCommandSlow, ImportsAWrappedPackagePast4GiB) {
  Workspace w;
  ExampleApp example;
  example.displayName = "Big Game";
  testing::IpaContents ipa = testing::exampleIpaContents(example);
  testing::WrappedZipLayout layout;
  // The filler sits inside the app's own folder, so the import meets it as part of the bundle.
  layout.fillerName = "Payload/Notes.app/OnDemandResources.bin";
  if (!testing::writeWrappedZip(w.dir / "Big.ipa", testing::ipaEntries(ipa), layout))
    GTEST_SKIP() << "this file system cannot hold a sparse file past 4 GiB";

  auto r = w.run({"new", "--ipa", "Big.ipa", "-o", "big.json"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(w.nothingLeftInTmp());
  auto app = nlohmann::ordered_json::parse(testing::readFile(w.dir / "big.json"))["apps"][0];
  EXPECT_EQ(app["name"], "Big Game");
  EXPECT_EQ(app["bundleIdentifier"], "com.Example.Notes");
  EXPECT_EQ(app["developerName"], "Example Team");
  EXPECT_EQ(app["versions"][0]["version"], "2.1");
  // A size kept in 32 bits would come out 4294967296 bytes short or more, so this shows that the
  // full file size is used.
  EXPECT_EQ(app["versions"][0]["size"], std::filesystem::file_size(w.dir / "Big.ipa"));
  // Hashed by path: reading the package into a string, as other tests do, would take more than 4
  // GiB of memory.
  EXPECT_EQ(app["versions"][0]["sha256"], testing::sha256HexOfFile(w.dir / "Big.ipa"));
}

TEST(ImportCommand, NewNamesTheSourceAndFileAfterTheApp) {
  Workspace w;
  ExampleApp example;
  example.displayName = "My Cool App";
  testing::writeExampleIpa(w.dir / "Cool.ipa", example);

  auto r = w.run({"new", "--ipa", "Cool.ipa"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The app's name in lower case with its spaces as underscores, then `_source.json`: "My Cool
  // App" gives my_cool_app_source.json.
  auto file = w.dir / "my_cool_app_source.json";
  // The whole output is compared, so the order of the lines counts. The last reminder appears
  // because no --identifier was given.
  EXPECT_EQ(r.out, "\u2705 Created new source at " + file.string() + "\n" + kRemindApp +
                       "\u26A0\uFE0F Remember to set the source's `identifier` before you publish it (--identifier): "
                       "clients keep subscriptions by it, so it must not change afterwards.\n");
  // Reminders belong to standard output; a successful run keeps standard error empty.
  EXPECT_EQ(r.err, "");
  auto source = nlohmann::ordered_json::parse(testing::readFile(file));
  EXPECT_EQ(source["name"], "My Cool App Source");
  EXPECT_EQ(source["identifier"], "com.example.notes.source") << "the package's, in lower case";
  EXPECT_EQ(source["apps"][0]["name"], "My Cool App");
  EXPECT_EQ(source["apps"][0]["bundleIdentifier"], "com.Example.Notes");
  EXPECT_EQ(source["apps"][0]["versions"][0]["version"], "2.1");
  EXPECT_EQ(source["apps"][0]["versions"][0]["buildVersion"], "45");
  EXPECT_TRUE(w.nothingLeftInTmp());

  // `extra` is added to a common command line; `reminder` tells whether the upload reminder is
  // expected after the outcome line.
  struct Case {
    std::vector<std::string> extra;
    const char* fileName;
    const char* sourceName;
    bool reminder;
  };
  // Only the file name is adapted, never the source's name. For the app name " " the space becomes
  // `_`, giving `__source.json`, while the source is called " " plus " Source", with two spaces.
  // The slash in "AC/DC Live" becomes `_` as well, so it cannot point into a subfolder.
  const Case cases[] = {
      {{"--name", "Team Apps"}, "my_cool_app_source.json", "Team Apps", true},
      {{"--app-name", "Cool"}, "cool_source.json", "Cool Source", true},
      {{"--app-name", " "}, "__source.json", "  Source", true},
      {{"--app-name", "AC/DC Live"}, "ac_dc_live_source.json", "AC/DC Live Source", true},
      {{"--version-download-url", "https://cdn.example.org/c.ipa"},
       "my_cool_app_source.json",
       "My Cool App Source",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    // Several cases share my_cool_app_source.json, which the first run has already written;
    // removing it lets each run create its file anew. A file that isn't there is no error for
    // remove().
    std::filesystem::remove(w.dir / c.fileName);
    // With --identifier given, the identifier reminder is absent from the output expected below.
    std::vector<std::string> args = {"new", "--ipa", "Cool.ipa", "--identifier", "com.example.cool"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto out = w.run(args);
    ASSERT_EQ(out.status, 0) << out.out;
    EXPECT_EQ(out.out,
              "\u2705 Created new source at " + (w.dir / c.fileName).string() + "\n" + (c.reminder ? kRemindApp : ""));
    EXPECT_EQ(nlohmann::ordered_json::parse(testing::readFile(w.dir / c.fileName))["name"], c.sourceName);
  }
}

TEST(ImportCommand, UpdateAddsTheAppThenRefreshesThenAddsAVersion) {
  Workspace w;
  testing::writeExampleIpa(w.dir / "Notes.ipa");
  auto source = w.dir / "source.json";
  // `x-extra` is a member the tool has no option for here; it must survive every update that
  // follows.
  testing::writeFile(source, R"({"name": "Kept", "apps": [], "x-extra": true})");
  const std::string path = source.string();

  auto added = w.run({"update", "source.json", "--ipa", "Notes.ipa"});
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(added.out, "\u2705 Added app My Notes to source at " + path + "\n" + kRemindVersion);
  // Kept for the end of the test, where two further updates must have left the screenshots as they
  // are now.
  const auto placeholders = nlohmann::ordered_json::parse(testing::readFile(source))["apps"][0]["screenshots"];
  ASSERT_EQ(placeholders.size(), 3u);

  // A matching --bundle-id changes nothing; the app options apply, so no warning.
  auto refreshed =
      w.run({"update", "source.json", "--ipa", "Notes.ipa", "--app-name", "Other", "--bundle-id", "com.Example.Notes"});
  ASSERT_EQ(refreshed.status, 0) << refreshed.out;
  EXPECT_EQ(refreshed.out, "\u2705 Modified app My Notes in source at " + path + "\n");
  EXPECT_EQ(refreshed.err, "");

  ExampleApp next;
  // Above the listed 2.1 (45), so this package has to become the first entry.
  next.version = "2.2";
  next.build = "46";
  testing::writeExampleIpa(w.dir / "Notes-2.2.ipa", next);
  auto newer = w.run({"update", "source.json", "--ipa", "Notes-2.2.ipa", "--version-download-url", "https://c/n.ipa"});
  ASSERT_EQ(newer.status, 0) << newer.out;
  // The app is listed as "Other" by now, yet the line says My Notes, the name in the package.
  EXPECT_EQ(newer.out, "\u2705 Updated app My Notes to version 2.2 (46) in source at " + path + "\n");

  auto doc = nlohmann::ordered_json::parse(testing::readFile(source));
  EXPECT_EQ(doc["name"], "Kept");
  EXPECT_EQ(doc["x-extra"], true);
  ASSERT_EQ(doc["apps"].size(), 1u);
  EXPECT_EQ(doc["apps"][0]["name"], "Other");
  ASSERT_EQ(doc["apps"][0]["versions"].size(), 2u);
  // The newer release comes first and the earlier one moves down.
  EXPECT_EQ(doc["apps"][0]["versions"][0]["version"], "2.2");
  EXPECT_EQ(doc["apps"][0]["versions"][0]["downloadURL"], "https://c/n.ipa");
  EXPECT_EQ(doc["apps"][0]["versions"][1]["version"], "2.1");
  // Without --app-screenshots the listed screenshots stay.
  EXPECT_EQ(doc["apps"][0]["screenshots"], placeholders);
  EXPECT_TRUE(w.nothingLeftInTmp());
}

TEST(ImportCommand, ABundleIdentifierThatIsNotThePackagesIsAUsageError) {
  Workspace w;
  testing::writeExampleIpa(w.dir / "Notes.ipa");  // com.Example.Notes
  const std::string text = R"({"name": "Kept", "apps": []})";
  testing::writeFile(w.dir / "source.json", text);
  // Differs from the package's identifier in case only, so this also shows that the comparison is
  // case-sensitive.
  auto r = w.run({"update", "source.json", "--ipa", "Notes.ipa", "--bundle-id", "com.example.notes"});
  // 64 is the conventional EX_USAGE status; imports that fail for other reasons exit with 1.
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.out, "");
  // Only the first line is compared here; the usage text that follows is looked for separately.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            R"(Error: The package's bundle identifier is "com.Example.Notes", not "com.example.notes".)");
  EXPECT_NE(r.err.find("\nUsage: feedsmith update"), std::string::npos) << r.err;
  EXPECT_EQ(testing::readFile(w.dir / "source.json"), text);
  EXPECT_TRUE(w.nothingLeftInTmp());
}

// Sources that other tools wrote: the older app-level release members, null
// build numbers and entries that name the build. Notes.ipa is 2.1 (45).
TEST(ImportCommand, UpdateEditsSourcesOfOtherShapes) {
  // In the older shape, the app's own members take over the new release and a `versions` list is
  // created beside them. A listed 2.0 is carried into that list as the second entry, with
  // `versionDate` becoming `date` and `versionDescription` becoming `localizedDescription`.
  // App-level members that were missing are not added: the second case has no
  // `versionDescription`, so the text goes into the version entry only.
  const struct {
    const char* label;
    std::string app;  // the listed app's members after its identifier
    // The whole app in member order, without the identifier and permissions that the loop removes.
    // SIZE and SHA are markers which the loop replaces with the package's real values.
    std::string expected;
    // The outcome line up to the path, which the loop appends because it differs for each
    // workspace.
    const char* outcome;
  } cases[] = {
      {"older shape, new release",
       R"("version": "2.0", "versionDate": "2024-01-01", "versionDescription": "Old.", "downloadURL": "o.ipa",)"
       R"( "size": 1)",
       R"({"version":"2.1","versionDate":"2024-05-01","versionDescription":"New.","downloadURL":"https://acme.example/n.ipa",)"
       R"("size":SIZE,"versions":[{"version":"2.1","buildVersion":"45","date":"2024-05-01",)"
       R"("localizedDescription":"New.","downloadURL":"https://acme.example/n.ipa","size":SIZE,"sha256":"SHA","minOSVersion":"15.0.0"},)"
       R"({"version":"2.0","date":"2024-01-01","localizedDescription":"Old.","downloadURL":"o.ipa","size":1}]})",
       "\u2705 Updated app My Notes to version 2.1 (45) in source at "},
      {"older shape, the listed release",
       R"("version": "2.1", "versionDate": "2024-01-01", "downloadURL": "o.ipa", "size": 1)",
       R"({"version":"2.1","versionDate":"2024-05-01","downloadURL":"https://acme.example/n.ipa","size":SIZE,)"
       R"("versions":[{"version":"2.1","buildVersion":"45","date":"2024-05-01","downloadURL":"https://acme.example/n.ipa","size":SIZE,)"
       R"("localizedDescription":"New.","sha256":"SHA","minOSVersion":"15.0.0"}]})",
       "\u2705 Modified app My Notes in source at "},
      {"a null build number is none: the entry gains the package's",
       R"("versions": [{"version": "2.1", "buildVersion": null, "size": 1}])",
       R"({"versions":[{"version":"2.1","buildVersion":"45","size":SIZE,"date":"2024-05-01",)"
       R"("localizedDescription":"New.","downloadURL":"https://acme.example/n.ipa","sha256":"SHA","minOSVersion":"15.0.0"}]})",
       "\u2705 Modified app My Notes in source at "},
      {"an entry with the package's build",
       R"("versions": [{"version": "2.1", "buildVersion": "44"}, {"version": "2.1", "buildVersion": "45"}])",
       R"({"versions":[{"version":"2.1","buildVersion":"44"},{"version":"2.1","buildVersion":"45","date":"2024-05-01",)"
       R"("localizedDescription":"New.","downloadURL":"https://acme.example/n.ipa","size":SIZE,"sha256":"SHA","minOSVersion":"15.0.0"}]})",
       "\u2705 Modified app My Notes in source at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    testing::writeExampleIpa(w.dir / "Notes.ipa");
    const std::string size = std::to_string(std::filesystem::file_size(w.dir / "Notes.ipa"));
    testing::writeFile(w.dir / "source.json",
                       R"({"apps": [{"bundleIdentifier": "com.Example.Notes", )" + c.app + "}]}");
    // Date, description and address are fixed, which leaves size and digest as the only varying
    // values. Giving the address also keeps the upload reminder out of the output.
    auto r = w.run({"update", "source.json", "--ipa", "Notes.ipa", "--version-date", "2024-05-01",
                    "--version-description", "New.", "--version-download-url", "https://acme.example/n.ipa"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, c.outcome + (w.dir / "source.json").string() + "\n");
    auto app = nlohmann::ordered_json::parse(testing::readFile(w.dir / "source.json"))["apps"][0];
    ASSERT_EQ(app["bundleIdentifier"], "com.Example.Notes");
    // Taken from the written file, so this test checks only where the digest goes and that it has
    // 64 digits.
    std::string sha;
    for (const auto& entry : app["versions"])
      if (entry.contains("sha256")) sha = entry["sha256"];
    // Stops here if no entry has a digest, before an empty text is put in place of the marker.
    ASSERT_EQ(sha.size(), 64u);
    app.erase("bundleIdentifier");
    app.erase("appPermissions");  // always follows the package
    std::string expected = c.expected;
    // SIZE can occur twice, once at app level and once in the version entry, so the loop runs
    // until none is left. It ends because the replacement consists of digits only. SHA occurs once
    // in each case, so a single replacement is enough.
    for (std::size_t at; (at = expected.find("SIZE")) != std::string::npos;) expected.replace(at, 4, size);
    expected.replace(expected.find("SHA"), 3, sha);
    // Parsing and dumping the expected text evens out its spacing, while ordered_json keeps the
    // member order, so a member written in the wrong place fails.
    EXPECT_EQ(app.dump(), nlohmann::ordered_json::parse(expected).dump());
  }
}

// Clients take the first entry as the newest: an older package goes below, a rebuild of a version is a
// release of its own, and a package imported again refreshes its own entry.
TEST(ImportCommand, UpdatePlacesEachReleaseWhereItsVersionAndBuildFall) {
  Workspace w;
  // Writes a package named after its version and build, such as CalSmoke-0.23.0-423.ipa, and
  // returns the bare name for the command line. Calling it again with the same values writes the
  // same file name again.
  auto package = [&](const char* version, const char* build) {
    ExampleApp app;
    app.identifier = "com.example.calsmoke";
    app.displayName = "CalSmoke";
    app.version = version;
    app.build = build;
    const std::string name = std::string("CalSmoke-") + version + "-" + build + ".ipa";
    testing::writeExampleIpa(w.dir / name, app);
    return name;
  };
  const std::string at = (w.dir / "source.json").string();
  // The starting point for the steps: a source that lists 0.23.0 (423) alone.
  ASSERT_EQ(w.run({"new", "-o", "source.json", "--ipa", package("0.23.0", "423")}).status, 0);

  // The steps share one source and depend on their order. 0.19.0 is older and goes below 0.23.0
  // (423). Build 424 of the same version is a new entry and goes on top. Importing 0.19.0 (419)
  // again finds its own entry, so the list stays at three and no reminder is printed.
  const struct {
    const char* version;
    const char* build;
    std::string out;
    std::vector<const char*> listed;  // version (build), newest first
  } steps[] = {
      {"0.19.0",
       "419",
       "\u2705 Added older version 0.19.0 (419) of CalSmoke to source at " + at + "\n" + kRemindVersion,
       {"0.23.0 (423)", "0.19.0 (419)"}},
      {"0.23.0",
       "424",
       "\u2705 Updated app CalSmoke to version 0.23.0 (424) in source at " + at + "\n" + kRemindVersion,
       {"0.23.0 (424)", "0.23.0 (423)", "0.19.0 (419)"}},
      {"0.19.0",
       "419",
       "\u2705 Modified app CalSmoke in source at " + at + "\n",
       {"0.23.0 (424)", "0.23.0 (423)", "0.19.0 (419)"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.version) + " (" + step.build + ")");
    auto r = w.run({"update", "source.json", "--ipa", package(step.version, step.build)});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, step.out);
    const auto source = nlohmann::ordered_json::parse(testing::readFile(w.dir / "source.json"));
    std::vector<std::string> listed;
    for (const auto& entry : source["apps"][0]["versions"])
      listed.push_back(entry["version"].get<std::string>() + " (" + entry["buildVersion"].get<std::string>() + ")");
    // The expected texts are turned into std::string so that the characters are compared, not the
    // pointers.
    EXPECT_EQ(listed, std::vector<std::string>(step.listed.begin(), step.listed.end()));
  }
}

TEST(ImportCommand, TheAppsAccentColourIsWrittenAsItsTint) {
  auto shared = testing::sharedFixtures();
  if (shared.empty()) GTEST_SKIP() << testing::sharedFixturesMissing();
  Workspace w;
  ExampleApp example;
  example.accentColorName = "AccentColor";
  example.assetCatalog = testing::readFile(shared / "asset-catalogs/installassistant-browser-macos.car");
  testing::writeExampleIpa(w.dir / "Notes.ipa", example);
  auto r = w.run({"new", "--ipa", "Notes.ipa", "-o", "out.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The colour stored in the catalogue, as six hex digits without a `#`, must reach the file
  // through the whole command.
  EXPECT_EQ(nlohmann::ordered_json::parse(testing::readFile(w.dir / "out.json"))["apps"][0]["tintColor"], "FFDC32");
  EXPECT_TRUE(w.nothingLeftInTmp());
}

// Korvane clients install iOS apps: a package for another platform is imported, with a warning.
TEST(ImportCommand, APackageForAnotherPlatformIsImportedWithAWarning) {
  // `warning` holds the platform names as the message prints them. In the watch case three
  // platforms give only "watchOS, tvOS": the simulator adds no name of its own. A package that
  // names no platform gets no warning.
  const struct {
    std::vector<std::string> platforms;
    std::string warning;  // empty: none
    std::string minimum;
  } cases[] = {
      {{"AppleTVOS"}, "tvOS", "15.0.0"},
      {{"MacOSX"}, "macOS", "12.3.0"},
      {{"WatchOS", "WatchSimulator", "AppleTVOS"}, "watchOS, tvOS", "15.0.0"},
      {{"iPhoneOS"}, "", "15.0.0"},
      {{}, "", "15.0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    Workspace w;
    testing::IpaContents ipa = testing::exampleIpaContents();
    PlistArray platforms;
    for (const std::string& p : c.platforms) platforms.push_back(PlistValue{p});
    // For the empty case the key is left out altogether, not written as an empty array.
    if (!c.platforms.empty()) ipa.app.info.set("CFBundleSupportedPlatforms", PlistValue{platforms});
    // The expected warning doubles as the switch for the Mac case, so renaming it in the table
    // would turn this block off.
    if (c.warning == "macOS") {
      // A Mac bundle carries its minimum under its own key only.
      PlistDictionary info;
      for (const auto& [key, value] : ipa.app.info.entries())
        if (key != "MinimumOSVersion") info.set(key, value);
      // Two parts on purpose: the entry must list 12.3 as 12.3.0.
      info.set("LSMinimumSystemVersion", PlistValue{std::string("12.3")});
      ipa.app.info = info;
    }
    testing::writeIpa(w.dir / "App.ipa", ipa);
    auto r = w.run({"new", "--ipa", "App.ipa", "-o", "out.json"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The platform is no reason to fail: the status above is 0 and the message goes to standard
    // error.
    EXPECT_EQ(r.err, c.warning.empty() ? ""
                                       : "\u26A0\uFE0F The package is built for " + c.warning +
                                             ", not iOS: Korvane clients install iOS apps.\n");
    auto entry = nlohmann::json::parse(testing::readFile(w.dir / "out.json"))["apps"][0]["versions"][0];
    EXPECT_EQ(entry["minOSVersion"], c.minimum);
  }
}

TEST(ImportCommand, FailuresPrintTwoLinesAndWriteNothing) {
  Workspace w;
  testing::writeFile(w.dir / "bad.ipa", "not a zip archive");
  testing::writeExampleIpa(w.dir / "Notes.ipa");
  testing::writeFile(w.dir / "existing.json", "{\"name\": \"Old\"}");

  auto r = w.run({"new", "--ipa", "bad.ipa", "-o", "existing.json"});
  EXPECT_EQ(r.status, 1);
  // A failed import reports on standard output, unlike a usage error.
  EXPECT_EQ(r.err, "");
  // rfind with position 0 is a starts-with test. The reason on the second line is left open, and
  // the count below allows exactly one such line.
  EXPECT_EQ(r.out.rfind("\u274C Unable to generate source.\n", 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  // A failed run must leave an existing output file byte for byte as it was.
  EXPECT_EQ(testing::readFile(w.dir / "existing.json"), "{\"name\": \"Old\"}");

  // The import runs before the source is read, and a missing source is not created.
  auto missing = w.run({"update", "nowhere.json", "--ipa", "Notes.ipa"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out.rfind("\u274C Unable to update source.\n", 0), 0u) << missing.out;
  EXPECT_FALSE(std::filesystem::exists(w.dir / "nowhere.json"));
  EXPECT_TRUE(w.nothingLeftInTmp());
}

TEST(ImportCommand, ScreenshotsAreMeasuredAndAFailedOneWritesNothing) {
  Workspace w;
  ::setenv("NO_PROXY", "127.0.0.1", 1);  // inherited by the runs: a proxy must not see this server
  httplib::Server server;
  server.Get("/1.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing::pngImage(64, 128), "image/png");
  });
  // A progressive JPEG keeps its dimensions under another frame marker than a baseline one, so
  // this covers measuring that form.
  server.Get("/2.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing::jpegImage(30, 20, {.progressive = true}), "image/jpeg");
  });
  // The request itself succeeds, so the failure expected for this address must come from what is
  // delivered, not from an error status.
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>Moved</body></html>", "text/html");
  });
  // The system picks a free port, so tests running side by side don't collide. It must be known
  // before the addresses below are built.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  testing::writeExampleIpa(w.dir / "Notes.ipa");

  auto ok =
      w.run({"new", "--ipa", "Notes.ipa", "-o", "out.json", "--app-screenshots", base + "/2.jpg", base + "/1.png"});
  EXPECT_EQ(ok.status, 0) << ok.out;
  auto shots = nlohmann::ordered_json::parse(testing::readFile(w.dir / "out.json"))["apps"][0]["screenshots"];
  // The JPEG was given first and stays first: the list follows the command line. Parsing the
  // expected text removes its layout, so only content and order count.
  EXPECT_EQ(shots.dump(),
            nlohmann::ordered_json::parse(R"([{"imageURL": ")" + base + R"(/2.jpg", "width": 30, "height": 20},
                                                          {"imageURL": ")" +
                                          base + R"(/1.png", "width": 64, "height": 128}])")
                .dump());

  // Given on update, they replace the listed app's screenshots, with a package or without one.
  auto shotsOf = [&w] {
    // Reads the file anew on each call, because the runs in between rewrite it.
    return nlohmann::ordered_json::parse(testing::readFile(w.dir / "out.json"))["apps"][0]["screenshots"].dump();
  };
  // One screenshot is given where two are listed; the result must hold that one alone, so the list
  // is replaced and not extended.
  auto replaced = w.run({"update", "out.json", "--ipa", "Notes.ipa", "--app-screenshots", base + "/1.png"});
  EXPECT_EQ(replaced.status, 0) << replaced.out;
  EXPECT_EQ(shotsOf(), R"([{"imageURL":")" + base + R"(/1.png","width":64,"height":128}])");
  // The same address twice on purpose: both are listed, without removing the duplicate.
  auto edited = w.run({"update", "out.json", "--bundle-id", "com.Example.Notes", "--app-screenshots", base + "/2.jpg",
                       base + "/2.jpg"});
  EXPECT_EQ(edited.status, 0) << edited.out;
  EXPECT_EQ(edited.out, "\u2705 Modified app My Notes in source at " + (w.dir / "out.json").string() + "\n");
  EXPECT_EQ(shotsOf(), R"([{"imageURL":")" + base + R"(/2.jpg","width":30,"height":20},{"imageURL":")" + base +
                           R"(/2.jpg","width":30,"height":20}])");
  // Taken just before the failing run, so the comparison after it shows that nothing was written.
  const std::string listed = testing::readFile(w.dir / "out.json");
  auto failed = w.run({"update", "out.json", "--bundle-id", "com.Example.Notes", "--app-screenshots", base + "/page"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "\u274C Unable to update source.\nInvalid image at screenshot URL: " + base + "/page\n");
  EXPECT_EQ(testing::readFile(w.dir / "out.json"), listed);

  // This text isn't even JSON, and --force below allows replacing it, so finding it unchanged
  // shows that the run failed before writing.
  testing::writeFile(w.dir / "out.json", "old");
  auto bad = w.run(
      {"new", "--ipa", "Notes.ipa", "-o", "out.json", "--force", "--app-screenshots", base + "/1.png", base + "/page"});
  EXPECT_EQ(bad.status, 1);
  // The first screenshot is fine and the second is not: one bad address is enough to fail the run,
  // and the message names that one.
  EXPECT_EQ(bad.out, "\u274C Unable to generate source.\nInvalid image at screenshot URL: " + base + "/page\n");
  EXPECT_EQ(bad.err, "");
  EXPECT_EQ(testing::readFile(w.dir / "out.json"), "old");
  EXPECT_TRUE(w.nothingLeftInTmp());

  // listen_after_bind returns only after stop(), so the order matters: join() alone would wait for
  // ever.
  server.stop();
  thread.join();
}

TEST(ImportCommand, ScreenshotsPerDeviceKeepTheListThatIsNotGiven) {
  Workspace w;
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  httplib::Server server;
  server.Get("/1.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing::pngImage(64, 128), "image/png");
  });
  server.Get("/2.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing::jpegImage(30, 20, {.progressive = true}), "image/jpeg");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // In the compact form dump() produces, so that the expected lists below can be put together as
  // plain text.
  const std::string png = R"({"imageURL":")" + base + R"(/1.png","width":64,"height":128})";
  const std::string jpg = R"({"imageURL":")" + base + R"(/2.jpg","width":30,"height":20})";
  testing::writeExampleIpa(w.dir / "Notes.ipa");
  auto shotsOf = [&w] {
    return nlohmann::ordered_json::parse(testing::readFile(w.dir / "out.json"))["apps"][0]["screenshots"].dump();
  };

  // Only iPad screenshots: no placeholders for the iPhone.
  auto created = w.run({"new", "--ipa", "Notes.ipa", "-o", "out.json", "--app-ipad-screenshots", base + "/1.png"});
  ASSERT_EQ(created.status, 0) << created.out;
  // One object keyed by device takes the place of the plain array, and there is no `iphone` key at
  // all.
  EXPECT_EQ(shotsOf(), R"({"ipad":[)" + png + "]}");
  // --force is needed to replace the file written by the run above. The iPad option comes first
  // here, yet `iphone` is expected first in the result.
  auto both = w.run({"new", "--force", "--ipa", "Notes.ipa", "-o", "out.json", "--app-ipad-screenshots",
                     base + "/1.png", "--app-screenshots", base + "/2.jpg"});
  ASSERT_EQ(both.status, 0) << both.out;
  EXPECT_EQ(shotsOf(), R"({"iphone":[)" + jpg + R"(],"ipad":[)" + png + "]}");

  // A source that lists them per device, as published sources do: iPhone screenshots given to an
  // update replace the iphone list only, with a package or without one.
  const char* perDevice =
      R"({"name":"S","apps":[{"name":"Notes","bundleIdentifier":"com.Example.Notes","screenshots":)"
      R"({"iphone":["https://cdn.example/a.png"],"ipad":["https://cdn.example/p.png","https://cdn.example/q.png"]},)"
      R"("versions":[]}]})";
  testing::writeFile(w.dir / "out.json", perDevice);
  auto updated =
      w.run({"update", "out.json", "--ipa", "Notes.ipa", "--app-screenshots", base + "/2.jpg", base + "/1.png"});
  ASSERT_EQ(updated.status, 0) << updated.out;
  // The new iPhone entries are objects with sizes, while the untouched iPad entries stay the plain
  // texts they were.
  EXPECT_EQ(shotsOf(), R"({"iphone":[)" + jpg + "," + png +
                           R"(],"ipad":["https://cdn.example/p.png","https://cdn.example/q.png"]})");
  // Puts the starting source back, so that this edit doesn't build on the update before it.
  testing::writeFile(w.dir / "out.json", perDevice);
  auto edited =
      w.run({"update", "out.json", "--bundle-id", "com.Example.Notes", "--app-ipad-screenshots", base + "/2.jpg"});
  ASSERT_EQ(edited.status, 0) << edited.out;
  EXPECT_EQ(shotsOf(), R"({"iphone":["https://cdn.example/a.png"],"ipad":[)" + jpg + "]}");

  // A plain list of address texts gaining iPad screenshots becomes the iphone list, unchanged.
  testing::writeFile(
      w.dir / "out.json",
      R"({"name":"S","apps":[{"bundleIdentifier":"com.Example.Notes","screenshots":["a.png","b.png"]}]})");
  auto moved =
      w.run({"update", "out.json", "--bundle-id", "com.Example.Notes", "--app-ipad-screenshots", base + "/1.png"});
  ASSERT_EQ(moved.status, 0) << moved.out;
  EXPECT_EQ(shotsOf(), R"({"iphone":["a.png","b.png"],"ipad":[)" + png + "]}");

  // The handlers and the thread use the local `server`, so the thread has to end before the test
  // returns.
  server.stop();
  thread.join();
}

// A screenshot server that never answers, so the run can be interrupted mid-import.
class StallingServer {
 public:
  // Each request is counted and then held until the destructor sets `stop_`, which keeps the
  // client waiting in the middle of its import.
  StallingServer() {
    server_.Get("/s.png", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the wait, so requests() shows the client while it is still being held.
      ++requests_;
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // `stop_` must be set first: a handler still in its loop would keep the server from finishing,
  // and join() would never return.
  ~StallingServer() {
    stop_ = true;
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/s.png"; }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  // Atomic, like `stop_`, because handlers run on the server's threads while the test reads or
  // sets these from its own.
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Starts `argv` in the workspace with its standard output thrown away.
pid_t spawnIn(const Workspace& w, std::vector<std::string> args) {
  // posix_spawn takes arrays of pointers that end in null. They point into `args` and `env`, so
  // neither may change between here and the call.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The complete environment of the new process. Nothing is inherited, so no proxy setting of the
  // caller can come between it and the local server.
  std::vector<std::string> env = {"TMPDIR=" + w.tmp.string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 only: standard error is still inherited, so messages there show up in the test's
  // output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, w.dir.path().c_str());
  pid_t pid = 0;
  // posix_spawn doesn't search PATH, so argv[0] has to be a path. It returns the error number
  // itself instead of setting errno.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Callers must check for a positive value before using it with kill, where -1 would address
  // every process the caller may signal.
  return rc == 0 ? pid : -1;
}

// An import of Notes.ipa into out.json that waits for the stalling server's screenshot.
std::vector<std::string> stalledImport(const Workspace& w, const StallingServer& server) {
  // The program's path comes first, as spawnIn expects. A single screenshot address means that
  // exactly one request is due.
  return {testing::feedsmithBinary().string(),
          "new",
          "--ipa",
          (w.dir / "Notes.ipa").string(),
          "-o",
          (w.dir / "out.json").string(),
          "--force",  // the output holds "old", which the interrupted run must leave alone
          "--app-screenshots",
          server.url()};
}

// Polls for up to 1000 times 10 ms, about ten seconds. False means that no request came in that
// time, or that there was more than one.
bool waitForRequest(const StallingServer& server) {
  for (int i = 0; i < 1000 && server.requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return server.requests() == 1;
}

TEST(ImportCommand, AnInterruptedImportRemovesItsFolderAndLeavesTheOutputAlone) {
  // Each signal gets its own workspace and server, so one run's leftovers cannot hide or cause
  // another's failure.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    Workspace w;
    StallingServer server;
    testing::writeExampleIpa(w.dir / "Notes.ipa");
    testing::writeFile(w.dir / "out.json", "old");

    pid_t pid = spawnIn(w, stalledImport(w, server));
    ASSERT_GT(pid, 0);

    // Interrupt once the import is waiting for the screenshot, with the package unpacked.
    ASSERT_TRUE(waitForRequest(server));
    // Shows that there was something to remove; otherwise the empty folder at the end would prove
    // nothing.
    EXPECT_FALSE(std::filesystem::is_empty(w.tmp));
    ::kill(pid, signal);
    int status = 0;
    // Blocks until the process has ended, so the checks below see the final state of both folders.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The process must die of the signal itself. Cleaning up and then exiting with an ordinary
    // status would fail here, because the parent could no longer tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      // WTERMSIG has a meaning only when WIFSIGNALED holds, hence the condition around it.
      EXPECT_EQ(WTERMSIG(status), signal);
    }
    EXPECT_TRUE(w.nothingLeftInTmp());
    EXPECT_EQ(testing::readFile(w.dir / "out.json"), "old");
  }
}

TEST(ImportCommand, AnInterruptThatTheCallerIgnoresStaysIgnored) {
  // A shell starts background jobs with SIGINT ignored; the import must not take it over.
  Workspace w;
  StallingServer server;
  testing::writeExampleIpa(w.dir / "Notes.ipa");
  testing::writeFile(w.dir / "out.json", "old");
  // After the script, `sh -c` takes the next argument as `$0` and the rest as `$@`, which together
  // are the import's command line. exec keeps the process id, so `pid` is the import itself, and
  // an ignored signal stays ignored across exec.
  std::vector<std::string> args = {"/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\""};
  for (const std::string& a : stalledImport(w, server)) args.push_back(a);

  pid_t pid = spawnIn(w, args);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitForRequest(server));
  ::kill(pid, SIGINT);
  // Gives a wrongly handled SIGINT time to end the run before the check below.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is still running and its process id once it
  // has ended.
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the ignored SIGINT ended the run";

  // SIGTERM, which nobody ignored, still ends it tidily.
  ::kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The status must name SIGTERM, so an end caused by the earlier SIGINT would not pass.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(w.nothingLeftInTmp());
  EXPECT_EQ(testing::readFile(w.dir / "out.json"), "old");
}

}  // namespace
}  // namespace feedsmith
