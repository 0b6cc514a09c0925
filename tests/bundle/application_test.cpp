// SLWApplication: every field's fallbacks, extensions, profiles, entitlements and requirements,
// read from bundles unpacked out of built packages and out of the real fixture packages.
#include "bundle/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <variant>

#include "bundle/unzip.h"
#include "fixtures/ipa_builder.h"
#include "fixtures/macho_builder.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;
using testing::BundleContents;
using ::testing::HasSubstr;
using testing::IpaContents;
using testing::PlistFormat;

PlistValue text(const std::string& s) { return PlistValue{s}; }

// A bundle folder holding only an Info.plist with `info`.
fs::path writeBundle(const fs::path& folder, const PlistDictionary& info, PlistFormat format = PlistFormat::binary) {
  // create_directories accepts a folder that already exists, so a test can write the same A.app
  // again with other contents.
  fs::create_directories(folder);
  testing::writeFile(folder / "Info.plist", testing::encodePlist(info, format));
  return folder;
}

// The .ipa written and unpacked into the test folder; returns the bundle path.
fs::path unpack(const testing::TestDir& dir, const IpaContents& ipa) {
  testing::writeIpa(dir / "in.ipa", ipa);
  fs::create_directory(dir / "out");
  return unzipAppBundle(dir / "in.ipa", dir / "out");
}

// The order of entries() is kept, so comparing with a list checks the order of the keys as well as
// their presence.
std::vector<std::string> keysOf(const PlistDictionary& dict) {
  std::vector<std::string> out;
  for (const auto& entry : dict.entries()) out.push_back(entry.first);
  return out;
}

// Returns the bytes of a single-architecture Mach-O file, ready to be set as a bundle's
// `executable`.
std::string signedExecutable(const PlistDictionary& entitlements, const std::string& requirements = {}) {
  testing::SliceLayout slice;
  slice.signature = testing::signedWith(entitlements, requirements);
  return testing::buildThinMachO(slice);
}

// The name is the first usable one of display name, bundle name, executable name and folder name
// without its extension. The marketing version and the build version each stand in for the other
// when one is missing. Empty text and values that are not text count as missing.
TEST(SLWApplication, FallsBackFieldByField) {
  struct Case {
    const char* what;
    PlistDictionary info;
    std::string name, version, buildVersion;
  };
  // Two ways for a key to be present yet unusable. The number must be passed over, not turned into
  // the name "7".
  const PlistValue empty = text(""), number{std::int64_t{7}};
  const Case cases[] = {
      {"everything present",
       testing::plistDict({{"CFBundleDisplayName", text("Notes Pro")},
                           {"CFBundleName", text("Notes")},
                           {"CFBundleExecutable", text("NotesExe")},
                           {"CFBundleShortVersionString", text("2.1")},
                           {"CFBundleVersion", text("210")}}),
       "Notes Pro", "2.1", "210"},
      {"display name empty, versions only CFBundleVersion",
       testing::plistDict(
           {{"CFBundleDisplayName", empty}, {"CFBundleName", text("Notes")}, {"CFBundleVersion", text("7")}}),
       "Notes", "7", "7"},
      {"names not text, only the marketing version",
       testing::plistDict({{"CFBundleDisplayName", number},
                           {"CFBundleName", number},
                           {"CFBundleExecutable", text("NotesExe")},
                           {"CFBundleShortVersionString", text("3.0")}}),
       "NotesExe", "3.0", "3.0"},
      {"nothing but the identifier", PlistDictionary{}, "My Notes", "", ""},
      {"empty marketing version",
       testing::plistDict({{"CFBundleShortVersionString", empty}, {"CFBundleVersion", text("9")}}), "My Notes", "9",
       "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestDir dir;
    PlistDictionary info = c.info;
    // Each case gets an identifier here, since open() returns nothing without one and the
    // fallbacks could then not be seen.
    info.set("CFBundleIdentifier", text("com.Example.Notes"));
    // The folder name has a space and differs from the other names in the table, so "My Notes" can
    // only have come from the folder.
    std::optional<SLWApplication> app = SLWApplication::open(writeBundle(dir / "My Notes.app", info));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), "com.Example.Notes");  // letter case kept
    EXPECT_EQ(app->name(), c.name);
    EXPECT_EQ(app->version(), c.version);
    EXPECT_EQ(app->buildVersion(), c.buildVersion);
    EXPECT_EQ(app->bundlePath(), dir / "My Notes.app");
    ASSERT_TRUE(app->infoDictionary());
    EXPECT_EQ(app->infoDictionary()->string("CFBundleIdentifier"), "com.Example.Notes");
  }
}

TEST(SLWApplication, ParsesTheMinimumOperatingSystem) {
  struct Case {
    std::string text;
    std::int64_t major, minor, patch;
  };
  // Missing parts are zero, parts after the third are dropped and surrounding spaces are ignored.
  // Any malformed part makes the whole version 0.0.0 instead of keeping the readable start: "14.x"
  // does not become 14.0.0. The last text is too large for 64 bits and must also give zero, not a
  // wrapped number.
  const Case cases[] = {
      {"14", 14, 0, 0},     {"14.2", 14, 2, 0}, {"15.0.1", 15, 0, 1}, {"16.4.1.9", 16, 4, 1},
      {" 17.1 ", 17, 1, 0}, {"", 0, 0, 0},      {"abc", 0, 0, 0},     {"14.x", 0, 0, 0},
      {"14..2", 0, 0, 0},   {"-1", 0, 0, 0},    {"14.", 0, 0, 0},     {"99999999999999999999", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OperatingSystemVersion v = parseOperatingSystemVersion(c.text);
    EXPECT_EQ(v.majorVersion, c.major);
    EXPECT_EQ(v.minorVersion, c.minor);
    EXPECT_EQ(v.patchVersion, c.patch);
  }
  EXPECT_EQ(NSStringFromOperatingSystemVersion({14, 0, 0}), "14.0.0");
  EXPECT_EQ(NSStringFromOperatingSystemVersion({15, 0, 1}), "15.0.1");

  testing::TestDir dir;
  // nullopt leaves the key out altogether, which is a different case from a key whose value has
  // the wrong type. Both end as 0.0.0: the integer 14 is not read as the text "14".
  auto minimumOf = [&](std::optional<PlistValue> value) {
    PlistDictionary info = testing::plistDict({{"CFBundleIdentifier", text("a.b")}});
    if (value) info.set("MinimumOSVersion", *value);
    // The result of open() is dereferenced unchecked, so the dictionary must stay openable. The
    // temporary application lives until the end of the full expression, by which time the string
    // has been made.
    return NSStringFromOperatingSystemVersion(
        SLWApplication::open(writeBundle(dir / "A.app", info))->minimumiOSVersion());
  };
  EXPECT_EQ(minimumOf(text("14.2")), "14.2.0");
  EXPECT_EQ(minimumOf(std::nullopt), "0.0.0");
  EXPECT_EQ(minimumOf(PlistValue{std::int64_t{14}}), "0.0.0");

  // A Mac package states its minimum as LSMinimumSystemVersion; MinimumOSVersion, where there is one, wins.
  auto macMinimumOf = [&](std::optional<std::string> iOS) {
    PlistDictionary info =
        testing::plistDict({{"CFBundleIdentifier", text("a.b")}, {"LSMinimumSystemVersion", text("12.3")}});
    if (iOS) info.set("MinimumOSVersion", text(*iOS));
    return NSStringFromOperatingSystemVersion(
        SLWApplication::open(writeBundle(dir / "A.app", info))->minimumiOSVersion());
  };
  EXPECT_EQ(macMinimumOf(std::nullopt), "12.3.0");
  // An empty MinimumOSVersion counts as missing, so it does not hide the Mac key.
  EXPECT_EQ(macMinimumOf(""), "12.3.0");
  EXPECT_EQ(macMinimumOf("15.0"), "15.0.0");
}

TEST(SLWApplication, ListsItsSupportedPlatforms) {
  testing::TestDir dir;
  auto platformsOf = [&](std::optional<PlistValue> value) {
    PlistDictionary info = testing::plistDict({{"CFBundleIdentifier", text("a.b")}});
    if (value) info.set("CFBundleSupportedPlatforms", *value);
    return SLWApplication::open(writeBundle(dir / "A.app", info))->supportedPlatforms();
  };
  using List = std::vector<std::string>;
  // The integer inside the list is skipped without discarding its neighbours, which keep their
  // order.
  EXPECT_EQ(platformsOf(PlistValue{PlistArray{text("AppleTVOS"), PlistValue{std::int64_t{1}}, text("MacOSX")}}),
            (List{"AppleTVOS", "MacOSX"}));
  EXPECT_EQ(platformsOf(text("iPhoneOS")), List{});  // not a list
  // A missing key and a value of the wrong type give the same empty list, so callers cannot tell
  // them apart.
  EXPECT_EQ(platformsOf(std::nullopt), List{});
}

TEST(SLWApplication, OpensNothingWhereNoBundleCanBeRead) {
  struct Case {
    const char* what;
    std::optional<std::string> infoBytes;  // nothing: no Info.plist at all
  };
  // Each case must end in an empty optional, not an exception, a crash or endless reading. The
  // cases range from a missing file through unreadable bytes to well-formed lists that lack a
  // usable identifier.
  const Case cases[] = {
      {"no Info.plist", std::nullopt},
      {"garbage", "garbage"},
      {"not a dictionary", testing::encodePlist(testing::plistArray({text("CFBundleIdentifier")}), PlistFormat::xml)},
      {"no identifier", testing::encodePlist(testing::plistDict({{"CFBundleName", text("A")}}), PlistFormat::binary)},
      {"identifier not text",
       testing::encodePlist(testing::plistDict({{"CFBundleIdentifier", PlistValue{true}}}), PlistFormat::xml)},
      {"100,000 levels deep", testing::deeplyNestedXmlPlist(100'000)},
      {"cyclic",
       [] {
         testing::RawBinaryPlist p;
         // Object 0 is a dictionary whose key is object 1 and whose value is object 0 again. A
         // reader that followed references without a limit would never finish.
         p.objects = {testing::bplistDict({1}, {0}), testing::bplistAscii("CFBundleIdentifier")};
         return testing::assembleBinaryPlist(p);
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestDir dir;
    // The bundle folder exists in every case, so the failure comes from Info.plist and not from a
    // missing folder.
    fs::create_directory(dir / "A.app");
    if (c.infoBytes) testing::writeFile(dir / "A.app/Info.plist", *c.infoBytes);
    EXPECT_FALSE(SLWApplication::open(dir / "A.app"));
  }
}

TEST(SLWApplication, KeepsNamesAndVersionsAfterTheBundleIsDeleted) {
  // Declared outside the block so that it outlives the test folder. Inside, the application is
  // only opened; the getters are first called afterwards, so a getter that went back to the disk
  // for its value would fail here.
  std::optional<SLWApplication> app;
  {
    testing::TestDir dir;
    IpaContents ipa;
    ipa.app = testing::minimalBundle("com.example.notes", "Notes");
    ipa.app.info.set("CFBundleDisplayName", text("Notes"));
    app = SLWApplication::open(unpack(dir, ipa));
    ASSERT_TRUE(app);
  }
  EXPECT_EQ(app->name(), "Notes");
  // The test sets only the display name; this version, the build and the minimum system below come
  // from minimalBundle.
  EXPECT_EQ(app->version(), "1.2.3");
  EXPECT_EQ(app->buildVersion(), "45");
  EXPECT_EQ(NSStringFromOperatingSystemVersion(app->minimumiOSVersion()), "15.0.0");
}

TEST(SLWApplication, ReadsBinaryAndXmlInfoPlistsFromAPackage) {
  for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
    SCOPED_TRACE(format == PlistFormat::binary ? "binary" : "XML");
    testing::TestDir dir;
    IpaContents ipa;
    ipa.appFolder = "Notes.app";
    ipa.app = testing::minimalBundle("com.example.notes", "Notes");
    ipa.app.infoFormat = format;
    // A key with no getter of its own in these tests: reading it back shows that infoDictionary()
    // holds the whole list in both formats, not just the fields the application uses.
    ipa.app.info.set("NSCameraUsageDescription", text("Scan documents."));
    std::optional<SLWApplication> app = SLWApplication::open(unpack(dir, ipa));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier(), "com.example.notes");
    EXPECT_EQ(app->infoDictionary()->string("NSCameraUsageDescription"), "Scan documents.");
  }
}

TEST(SLWApplication, ListsExtensionsOneLevelDeep) {
  testing::TestDir dir;
  IpaContents ipa;
  ipa.app = testing::minimalBundle("com.example.app", "App");
  // Added in the order share, action, widget but expected as action, share, widget, so the result
  // must not depend on the order in the archive. Deep.appex lies inside another extension and must
  // not be listed for the app.
  ipa.extensions = {
      {"PlugIns/Share.appex", testing::minimalBundle("com.example.app.share", "Share")},
      {"PlugIns/Action.appex", testing::minimalBundle("com.example.app.action", "Action")},
      {"Extensions/Widget.appex", testing::minimalBundle("com.example.app.widget", "Widget")},
      {"PlugIns/Share.appex/PlugIns/Deep.appex", testing::minimalBundle("com.example.app.deep", "Deep")},
  };
  BundleContents broken;
  // These bytes take the place of a readable Info.plist. The broken extension must be left out
  // without costing the app its other extensions.
  broken.infoBytes = "garbage";
  ipa.extensions.push_back({"PlugIns/Broken.appex", broken});
  fs::path bundle = unpack(dir, ipa);
  // Folders that are not extensions are not opened, even when they look like bundles.
  writeBundle(bundle / "PlugIns/Resources.bundle", testing::plistDict({{"CFBundleIdentifier", text("x.y")}}));

  std::optional<SLWApplication> app = SLWApplication::open(bundle);
  ASSERT_TRUE(app);
  std::vector<std::string> ids;
  for (const SLWApplication& extension : app->appExtensions()) ids.push_back(extension.bundleIdentifier());
  EXPECT_EQ(ids,
            (std::vector<std::string>{"com.example.app.action", "com.example.app.share", "com.example.app.widget"}));
  // Opened on its own, Share.appex also lists nothing, although the package places Deep.appex
  // inside it.
  EXPECT_TRUE(SLWApplication::open(bundle / "PlugIns/Share.appex")->appExtensions().empty());
}

TEST(SLWApplication, ReadsTheProfileTeamNameOrNone) {
  struct Case {
    const char* what;
    std::optional<std::string> profile;
    std::optional<std::string> teamName;
  };
  const std::string good = testing::provisioningProfile(testing::profileContent("Example Team"));
  const PlistDictionary content = testing::profileContent("x");
  // A copy of the normal content with one key left out, so the missing team name alone explains
  // why no profile is returned.
  PlistDictionary withoutTeam;
  for (const auto& [key, value] : content.entries())
    if (key != "TeamName") withoutTeam.set(key, value);
  // Both encodings of the signed container must give the same name. The damaged profile is the
  // good one without its last 40 bytes: a file that ends early gives no profile at all, not a
  // partly read one.
  const Case cases[] = {
      {"present", good, "Example Team"},
      {"streamed BER",
       testing::provisioningProfile(testing::profileContent("Example Team"), PlistFormat::xml,
                                    testing::CmsEncoding::berStreamed),
       "Example Team"},
      {"damaged", good.substr(0, good.size() - 40), std::nullopt},
      {"garbage", "garbage", std::nullopt},
      {"without team name", testing::provisioningProfile(withoutTeam), std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestDir dir;
    IpaContents ipa;
    ipa.app = testing::minimalBundle("com.example.app", "App");
    ipa.app.profile = c.profile;
    std::optional<ProvisioningProfile> profile = SLWApplication::open(unpack(dir, ipa))->provisioningProfile();
    // An expected team name of nullopt stands for no profile at all, not for a profile without a
    // name. ASSERT stops the test on a mismatch, so the dereference below always has a value.
    ASSERT_EQ(profile.has_value(), c.teamName.has_value());
    if (profile) {
      EXPECT_EQ(profile->teamName, *c.teamName);
    }
  }
}

TEST(SLWApplication, ReadsEntitlementsAndRequirementsOfTheMainExecutableOnly) {
  // These keys are not in alphabetical order, and `all` below repeats them as written, so the test
  // also fails if reading the signature sorts them.
  const PlistDictionary appEntitlements = testing::plistDict({
      {"application-identifier", text("AB12CD34EF.com.example.app")},
      {"get-task-allow", PlistValue{true}},
      {"aps-environment", text("development")},
  });
  const std::string requirements = testing::designatedRequirementSet(
      testing::developmentRequirement("com.example.app", "Apple Development: Jane Doe (AB12CD34EF)"));

  struct Case {
    const char* what;
    // Runs after the signed executable is set and before the package is written, so a case can
    // rename, move or drop a file that was correctly signed.
    std::function<void(BundleContents&)> change;
    std::vector<std::string> keys;
    bool hasRequirements;
  };
  const std::vector<std::string> all = {"application-identifier", "get-task-allow", "aps-environment"};
  const Case cases[] = {
      {"signed executable", [](BundleContents&) {}, all, true},
      {"executable name with a path",
       [](BundleContents& b) {
         b.info.set("CFBundleExecutable", text("../App"));
         b.files = {testing::ZipEntry("App", *b.executable)};  // the signed file is there, but not by that name
         // Must come after the copy above, which dereferences it. With it cleared, the signed
         // bytes are in the package only as the plain file App.
         b.executable.reset();
       },
       {},
       false},
      {"no CFBundleExecutable",
       [](BundleContents& b) {
         // The dictionary is rebuilt without the one key. A signed file called App is still
         // supplied, so an empty result shows that the name is not guessed when the key is
         // missing.
         PlistDictionary info;
         for (const auto& [key, value] : b.info.entries())
           if (key != "CFBundleExecutable") info.set(key, value);
         b.info = info;
         b.files = {testing::ZipEntry("App", *b.executable)};
       },
       {},
       false},
      {"executable missing", [](BundleContents& b) { b.executable.reset(); }, {}, false},
      {"not a Mach-O", [](BundleContents& b) { b.executable = "#!/bin/sh\n"; }, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestDir dir;
    IpaContents ipa;
    ipa.app = testing::minimalBundle("com.example.app", "App");
    ipa.app.executable = signedExecutable(appEntitlements, requirements);
    c.change(ipa.app);
    BundleContents share = testing::minimalBundle("com.example.app.share", "Share");
    // The extension has a single entitlement that the app lacks, so a mix-up between the two
    // executables would show in either list of keys.
    share.executable = signedExecutable(
        testing::plistDict({{"com.apple.security.application-groups", testing::plistArray({text("group.example")})}}));
    ipa.extensions = {{"PlugIns/Share.appex", share}};

    fs::path bundle = unpack(dir, ipa);
    std::optional<SLWApplication> app = SLWApplication::open(bundle);
    // The app must open in every case: an executable that is missing, misnamed or not a Mach-O
    // costs only the entitlements and requirements.
    ASSERT_TRUE(app);
    EXPECT_EQ(keysOf(app->entitlements()), c.keys);
    // Requirements are read from the bundle path by a free function, not through the application.
    // Where there is no usable executable it returns empty text and does not throw.
    std::string requirementText = codeSigningRequirements(bundle.string() + "/");
    if (c.hasRequirements)
      EXPECT_THAT(requirementText, HasSubstr("subject.CN-\"Apple Development: Jane Doe (AB12CD34EF)\""));
    else EXPECT_EQ(requirementText, "");
    // Each extension is read from its own executable.
    ASSERT_EQ(app->appExtensions().size(), 1u);
    // This holds in the cases where the app's own executable cannot be read, too, so one failure
    // does not spread to the other bundle.
    EXPECT_EQ(keysOf(app->appExtensions()[0].entitlements()),
              std::vector<std::string>{"com.apple.security.application-groups"});
  }
}

TEST(SLWApplication, ReadsTheRealFixturePackages) {
  fs::path fixtures = testing::sharedFixtures();
  // Without the shared packages the test is skipped, not failed, so the suite still runs where
  // they are not available.
  if (fixtures.empty()) GTEST_SKIP() << testing::sharedFixturesMissing();
  testing::TestDir dir;
  fs::create_directory(dir / "out");

  fs::path bundle = unzipAppBundle(fixtures / "ipas/very-capable-app.ipa", dir / "out");
  // The bundle lands directly in the output folder; the Payload folder that an .ipa keeps it in is
  // not part of the path.
  EXPECT_EQ(bundle, dir / "out/very-capable-app.app");
  std::optional<SLWApplication> app = SLWApplication::open(bundle);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bundleIdentifier(), "org.fastlane.very-capable-app");
  EXPECT_EQ(app->name(), "very-capable-app");  // CFBundleName: there is no display name
  EXPECT_EQ(app->version(), "1.0");
  EXPECT_EQ(app->buildVersion(), "1");
  EXPECT_EQ(NSStringFromOperatingSystemVersion(app->minimumiOSVersion()), "11.2.0");
  // The getter returns an optional, so this has to pass before the team name below is read through
  // it.
  ASSERT_TRUE(app->provisioningProfile());
  EXPECT_EQ(app->provisioningProfile()->teamName, "TestFixture");
  PlistDictionary entitlements = app->entitlements();
  // The exact count catches entitlements that are lost or added in reading, which the check of a
  // single key below would miss.
  EXPECT_EQ(entitlements.size(), 24u);
  // find() gives a null pointer for an absent key, so the test must stop here before the next line
  // dereferences it.
  ASSERT_NE(entitlements.find("get-task-allow"), nullptr);
  EXPECT_EQ(*entitlements.find("get-task-allow")->asBool(), true);
  EXPECT_EQ(codeSigningRequirements(bundle.string() + "/"),
            "designated => identifier \"org.fastlane.very-capable-app\" and certificate root = "
            "H\"c8d1aac67c23186501a9ddc93356d8e14ae29e14\"");
  EXPECT_TRUE(app->appExtensions().empty());

  struct Broken {
    const char* file;
    const char* message;
  };
  for (const Broken& b : {Broken{"no-app-bundle.ipa", "The .ipa does not contain an app bundle."},
                          Broken{"not-an-ipa.ipa", "The .ipa is not a zip archive."}}) {
    SCOPED_TRACE(b.file);
    // A new folder for each package, so the check for emptiness below sees only what this one left
    // behind.
    testing::TestDir other;
    try {
      unzipAppBundle(fixtures / "ipas" / b.file, other.path());
      // Reached only when unpacking did not throw; without it, a package that was wrongly accepted
      // would pass the message check unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
    // A failed unpack must leave nothing in the target folder, whether the file is no archive at
    // all or an archive without an app.
    EXPECT_TRUE(fs::is_empty(other.path()));
  }
}

}  // namespace
}  // namespace feedsmith
