// Unpacking an .ipa: only the files the reader needs, and every broken or hostile archive refused
// (or read with the documented fallback) without writing anything outside the target folder.
#include "bundle/unzip.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "fixtures/example_app.h"
#include "fixtures/ipa_builder.h"
#include "fixtures/test_dir.h"
#include "fixtures/wrapped_zip_writer.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;
using testing::BundleContents;
using ::testing::HasSubstr;
using testing::IpaContents;
using testing::ZipEntry;

// Makes a string plist value; the case that needs a name of another type builds its integer
// PlistValue directly.
PlistValue text(const std::string& s) { return PlistValue{s}; }

// Every path under `root`, relative, folders with a trailing '/'. Fails the test on a symbolic link.
std::set<std::string> tree(const fs::path& root) {
  // Folders and files go into one sorted set, so a test compares the whole result at once and an
  // unwanted file fails it just as a missing one does.
  std::set<std::string> out;
  // By default the iterator lists a symbolic link to a folder without entering it, so a stray link
  // is reported here and the walk does not wander out of `root`.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    EXPECT_FALSE(it->is_symlink()) << rel;
    // is_directory() follows links, so a link to a folder would also get the '/'; the check above
    // is what tells the two apart.
    out.insert(it->is_directory() ? rel + "/" : rel);
  }
  return out;
}

// An .ipa written into its own test folder, unpacked into "out/" beside it.
struct Unpacked {
  // Must stay declared before `out`: members are initialised in declaration order, and `out` is
  // computed from `dir`.
  testing::TestDir dir;
  fs::path out = dir / "out";
  // The target folder exists before the unpacking starts. Each Unpacked has its own, so what one
  // case writes cannot show up in the tree of the next.
  Unpacked() { fs::create_directory(out); }

  // Builds the package from its description and returns the bundle folder unzipAppBundle reports.
  // Exceptions pass through to the test, and the files written so far stay in place for it to
  // inspect.
  fs::path unpack(const IpaContents& ipa) {
    testing::writeIpa(dir / "in.ipa", ipa);
    return unzipAppBundle(dir / "in.ipa", out);
  }
  // For archives whose exact bytes matter, such as truncated or patched ones that the builder
  // would not write. It uses the same in.ipa path as unpack().
  fs::path unpackBytes(const std::string& bytes) {
    testing::writeFile(dir / "in.ipa", bytes);
    return unzipAppBundle(dir / "in.ipa", out);
  }
  // Nothing but the .ipa and what went into out/.
  void expectNothingElseWritten() {
    // Walks the parent of out/, so a name that climbs out of the target with ".." shows up here.
    // The folder itself is listed as "out/" and passes the prefix test. Being a tree() walk, it
    // also fails on a symbolic link anywhere in the test folder.
    std::set<std::string> all = tree(dir.path());
    for (const std::string& path : all)
      EXPECT_TRUE(path == "in.ipa" || path.starts_with("out/")) << path << " was written outside the target";
  }
};

// The accent colour name in Info.plist is what makes Assets.car needed; a bundle without that key
// has its catalogue left out. The catalogue starts with the store's magic but holds plain text
// after it, and tests compare it byte for byte.
BundleContents appWithAccentColor() {
  BundleContents app = testing::minimalBundle("com.example.notes", "Notes");
  app.info.set("NSAccentColorName", text("AccentColor"));
  app.profile = "app profile";
  app.assetCatalog = "BOMStore app catalogue";
  // None of these may be unpacked. Two are called Info.plist, the name of a file that is needed,
  // so a match on the last path component alone would wrongly take them.
  app.files = {
      ZipEntry("_CodeSignature/CodeResources", "hashes"), ZipEntry("Base.lproj/Main.storyboardc/Info.plist", "nib"),
      ZipEntry("Frameworks/Kit.framework/Info.plist", "framework"), ZipEntry("Frameworks/Kit.framework/Kit", "dylib")};
  return app;
}

// Compares the complete output with an exact list. The app and two extensions differ on purpose:
// the app has a profile and a used catalogue, Share a profile and an unused catalogue, Widget a
// used catalogue and no profile. A rule applied to the wrong bundle therefore changes the list.
TEST(Unzip, ExtractsOnlyWhatTheReaderNeedsForTheAppAndItsExtensions) {
  IpaContents ipa;
  ipa.appFolder = "Notes.app";
  ipa.app = appWithAccentColor();
  BundleContents share = testing::minimalBundle("com.example.notes.share", "Share");
  share.profile = "share profile";
  // Share's Info.plist names no accent colour, so this file must be missing from the tree below
  // although the archive has it.
  share.assetCatalog = "not needed: no accent colour";
  ipa.extensions.push_back({"PlugIns/Share.appex", share});
  BundleContents widget = testing::minimalBundle("com.example.notes.widget", "Widget");
  // The app's Info.plist is binary and this one is XML. The accent colour name has to be found in
  // both formats for both catalogues to appear.
  widget.infoFormat = testing::PlistFormat::xml;
  widget.info.set("NSAccentColorName", text("WidgetAccent"));
  widget.assetCatalog = "BOMStore widget catalogue";
  ipa.extensions.push_back({"Extensions/Widget.appex", widget});
  // One level only: an extension inside an extension is not read.
  ipa.extensions.push_back(
      {"PlugIns/Share.appex/PlugIns/Deep.appex", testing::minimalBundle("com.example.deep", "Deep")});
  // The first entry lies outside Payload/ and is wanted, the second is not. The wanted one lands
  // directly in out/, beside the bundle.
  ipa.extraEntries = {ZipEntry("iTunesMetadata.plist", "meta"),
                      ZipEntry("SwiftSupport/iphoneos/libswiftCore.dylib", "x")};

  Unpacked u;
  fs::path bundle = u.unpack(ipa);
  // The "Payload/" prefix is dropped: Payload/Notes.app becomes out/Notes.app.
  EXPECT_EQ(bundle, u.out / "Notes.app");
  EXPECT_EQ(tree(u.out), (std::set<std::string>{
                             "Notes.app/",
                             "Notes.app/Info.plist",
                             "Notes.app/Notes",
                             "Notes.app/embedded.mobileprovision",
                             "Notes.app/Assets.car",
                             "Notes.app/PlugIns/",
                             "Notes.app/PlugIns/Share.appex/",
                             "Notes.app/PlugIns/Share.appex/Info.plist",
                             "Notes.app/PlugIns/Share.appex/Share",
                             "Notes.app/PlugIns/Share.appex/embedded.mobileprovision",
                             "Notes.app/Extensions/",
                             "Notes.app/Extensions/Widget.appex/",
                             "Notes.app/Extensions/Widget.appex/Info.plist",
                             "Notes.app/Extensions/Widget.appex/Widget",
                             "Notes.app/Extensions/Widget.appex/Assets.car",
                             "iTunesMetadata.plist",
                         }));
  EXPECT_EQ(testing::readFile(bundle / "Notes"), *ipa.app.executable);
  EXPECT_EQ(testing::readFile(u.out / "iTunesMetadata.plist"), "meta");
  EXPECT_EQ(testing::readFile(bundle / "Assets.car"), "BOMStore app catalogue");
  EXPECT_EQ(testing::readFile(bundle / "PlugIns/Share.appex/embedded.mobileprovision"), "share profile");
  // Info.plist is copied as it stands, not parsed and written again, so its bytes equal the
  // encoding the package was built with.
  EXPECT_EQ(testing::readFile(bundle / "Info.plist"), testing::encodePlist(ipa.app.info, testing::PlistFormat::binary));
  // Folders made on the way, such as PlugIns, must be open to the owner alone too, not just the
  // bundle folders. Masking with 0777 drops the file type bits from st_mode.
  for (const fs::path& folder : {bundle, bundle / "PlugIns", bundle / "PlugIns/Share.appex"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

// The same bundle is written in four archive styles. The contents never change between cases, so a
// failure points at how the zip records are read.
TEST(Unzip, ReadsArchivesWrittenByOtherTools) {
  struct Case {
    const char* what;
    std::function<void(IpaContents&)> change;
  };
  const Case cases[] = {
      {"libzip, with folder entries", [](IpaContents&) {}},
      {"without folder entries", [](IpaContents& s) { s.directoryEntries = false; }},
      {"Archive Utility: data descriptors, sizes in local headers, __MACOSX forks",
       [](IpaContents& s) { s.archiveUtilityStyle = true; }},
      {"stored, not deflated", [](IpaContents& s) { s.deflate = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpaContents ipa;
    ipa.app = appWithAccentColor();
    c.change(ipa);
    Unpacked u;
    fs::path bundle;
    ASSERT_NO_THROW(bundle = u.unpack(ipa));
    // The folder is App.app but the executable is Notes: its name comes from Info.plist, not from
    // the folder.
    EXPECT_EQ(testing::readFile(u.out / "App.app/Notes"), "stand-in for Notes's Mach-O");
    EXPECT_EQ(testing::readFile(u.out / "App.app/Assets.car"), "BOMStore app catalogue");
  }
}

// Publishers often zip a Payload folder with Info-ZIP's `zip`: extra fields on
// every entry, ZIP64 records when forced, data descriptors when written to a pipe.
TEST(Unzip, ReadsPackagesZippedByInfoZip) {
  if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "Info-ZIP's zip is not installed";
  testing::TestDir source;
  // Lays the example package out as real files, so that the zip tool, not our own writer, produces
  // the archive.
  for (const ZipEntry& entry : testing::ipaEntries(testing::exampleIpaContents())) {
    if (entry.isDirectory()) fs::create_directories(source / entry.name);
    else testing::writeFile(source / entry.name, entry.data);
  }
  // One list serves all four commands, since the options change the zip records and not what has
  // to be unpacked.
  const std::set<std::string> expected = {"Notes.app/",
                                          "Notes.app/Info.plist",
                                          "Notes.app/Notes",
                                          "Notes.app/embedded.mobileprovision",
                                          "Notes.app/PlugIns/",
                                          "Notes.app/PlugIns/Share.appex/",
                                          "Notes.app/PlugIns/Share.appex/Info.plist",
                                          "Notes.app/PlugIns/Share.appex/Share"};

  struct Case {
    const char* what;
    const char* command;  // run in the folder holding Payload/, writing in.ipa beside `out`
  };
  const Case cases[] = {
      {"zip -r", "zip -qr \"$IPA\" Payload"},
      {"zip -r -0 (stored)", "zip -qr -0 \"$IPA\" Payload"},
      {"zip -r -fz (ZIP64 records and extra fields)", "zip -qr -fz \"$IPA\" Payload"},
      {"zip to a pipe (data descriptors)", "zip -qr - Payload | cat >\"$IPA\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each command: zip adds to an archive that already exists, and files from an
    // earlier case would hide ones this case failed to write.
    Unpacked u;
    // Runs inside `source` so that entry names start with "Payload/". IPA is set in the same shell
    // that expands "$IPA" in the command. The paths stand in single quotes, so they must not
    // contain one themselves.
    const std::string command =
        "cd '" + source.path().string() + "' && IPA='" + (u.dir / "in.ipa").string() + "' && " + c.command;
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::path bundle;
    ASSERT_NO_THROW(bundle = unzipAppBundle(u.dir / "in.ipa", u.out));
    EXPECT_EQ(tree(u.out), expected);
    EXPECT_EQ(testing::readFile(bundle / "Notes"), testing::readFile(source / "Payload/Notes.app/Notes"));
    EXPECT_EQ(testing::readFile(bundle / "PlugIns/Share.appex/Share"),
              testing::readFile(source / "Payload/Notes.app/PlugIns/Share.appex/Share"));
  }

  // A NUL byte in a name is found through the ZIP64 end records as well.
  Unpacked u;
  // Zips again with forced ZIP64 records, to patch the result below.
  const std::string command =
      "cd '" + source.path().string() + "' && zip -qr -fz '" + (u.dir / "in.ipa").string() + "' Payload";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string bytes = testing::readFile(u.dir / "in.ipa");
  // "Share.appex/Share" is 17 characters, so index 16 is its final 'e'. Overwriting that byte
  // keeps the name's length, and with it each recorded offset and size. The loop patches every
  // occurrence, because a zip stores a name in the local header and again in the central
  // directory.
  for (std::size_t at = 0; (at = bytes.find("Share.appex/Share", at)) != std::string::npos; at += 17)
    bytes[at + 16] = '\0';
  try {
    // Replaces in.ipa with the patched bytes. The only thing changed is the name, so the refusal
    // must come from the NUL check.
    u.unpackBytes(bytes);
    ADD_FAILURE() << "no error";
  } catch (const ArchiveError& e) {
    EXPECT_THAT(e.what(), HasSubstr("NUL byte"));
  }
}

// The choice has to depend on names alone, so that the same package gives the same app however its
// entries are ordered.
TEST(Unzip, ChoosesTheFirstAppByNameWhenThereAreSeveral) {
  IpaContents ipa;
  ipa.appFolder = "Zeta.app";
  ipa.app = testing::minimalBundle("com.example.zeta", "Zeta");
  // Alpha.app is added after Mid.app, so taking the first of these entries would give the wrong
  // answer. Both have an Info.plist and nothing else, which is why the expected tree is so short.
  for (const char* name : {"Mid.app", "Alpha.app"}) {
    ipa.extraEntries.push_back(
        ZipEntry(std::string("Payload/") + name + "/Info.plist",
                 testing::encodePlist(testing::minimalBundle("x", "X").info, testing::PlistFormat::xml)));
  }
  Unpacked u;
  EXPECT_EQ(u.unpack(ipa), u.out / "Alpha.app");
  EXPECT_EQ(tree(u.out), (std::set<std::string>{"Alpha.app/", "Alpha.app/Info.plist"}));
}

// What a bundle's own Info.plist or entries cannot make us write, while unpacking still succeeds.
TEST(Unzip, FallsBackWhenABundlePartIsMissingOrUnsafe) {
  struct Case {
    const char* what;
    std::function<void(IpaContents&)> change;
    std::set<std::string> expected;  // under App.app/
  };
  const std::set<std::string> infoOnly = {"Info.plist"};
  // Each case starts from a minimal bundle called App and alters one thing. The part that cannot
  // be used is left out without an error, while the rest of the bundle is still unpacked.
  const Case cases[] = {
      {"executable named with a path",
       [](IpaContents& s) {
         // Joined to Payload/App.app, this name leads to Payload/escape, and the archive does have
         // that entry. The file is left out because of the name, not because nothing was found.
         s.app.info.set("CFBundleExecutable", text("../escape"));
         s.app.executable.reset();
         s.extraEntries = {ZipEntry("Payload/escape", "outside the bundle")};
       },
       infoOnly},
      {"executable in a subfolder",
       [](IpaContents& s) {
         // This entry exists and lies inside the bundle, so a missing entry is not the reason it
         // is left out: an executable must sit directly in the bundle folder.
         s.app.info.set("CFBundleExecutable", text("bin/App"));
         s.app.files = {ZipEntry("bin/App", "exe")};
       },
       infoOnly},
      {"executable named \"..\"",
       [](IpaContents& s) {
         s.app.info.set("CFBundleExecutable", text(".."));
         s.app.executable.reset();
       },
       infoOnly},
      {"no CFBundleExecutable",
       [](IpaContents& s) {
         // Replaces the whole dictionary, leaving an identifier and no executable name to look
         // for.
         s.app.info = testing::plistDict({{"CFBundleIdentifier", text("a.b")}});
       },
       infoOnly},
      {"executable is a symbolic link",
       [](IpaContents& s) {
         // The regular executable is removed first, so that the link is the one entry called App.
         // A zip keeps a link's target as the entry's data; neither a link nor a file holding that
         // text may be written.
         s.app.executable.reset();
         ZipEntry link("App", "/etc/passwd");
         link.symlink = true;
         s.app.files = {link};
       },
       infoOnly},
      {"executable named Info.plist",
       [](IpaContents& s) {
         // The name is that of a file already unpacked. It must be neither written a second time
         // nor reported as a duplicate.
         s.app.info.set("CFBundleExecutable", text("Info.plist"));
         s.app.executable.reset();
       },
       infoOnly},
      {"Info.plist is garbage",
       [](IpaContents& s) {
         // With no readable plist there is no executable name to follow. The profile has a fixed
         // name, so it is still unpacked, and judging the plist is left to its reader.
         s.app.infoBytes = "garbage";
         s.app.profile = "p";
       },
       {"Info.plist", "embedded.mobileprovision"}},
      {"accent colour name is not text",
       [](IpaContents& s) {
         // An integer where a string belongs counts as no accent colour: the catalogue is left
         // out, and the executable is still unpacked.
         s.app.info.set("NSAccentColorName", PlistValue{std::int64_t{1}});
         s.app.assetCatalog = "catalogue";
       },
       {"Info.plist", "App"}},
      {"PlugIns folder is a symbolic link",
       [](IpaContents& s) {
         // The extension's own entries are ordinary ones. The link standing in for their parent
         // folder is enough to leave out the whole extension, while the app itself is kept.
         s.extensions.push_back({"PlugIns/Share.appex", testing::minimalBundle("a.b.share", "Share")});
         ZipEntry link("Payload/App.app/PlugIns", "/tmp");
         link.symlink = true;
         s.extraEntries = {link};
       },
       {"Info.plist", "App"}},
      {"extension without Info.plist",
       [](IpaContents& s) { s.app.files = {ZipEntry("PlugIns/Empty.appex/Empty", "exe")}; },
       {"Info.plist", "App"}},
      {"duplicate of an entry we do not read",
       [](IpaContents& s) {
         // Entries must be unique only where they are unpacked; for Info.plist, the executable or
         // the profile, the same repetition is an error, as the test of refused archives shows.
         s.app.files = {ZipEntry("Base.lproj/x.nib", "1"), ZipEntry("Base.lproj/x.nib", "2")};
       },
       {"Info.plist", "App"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpaContents ipa;
    ipa.app = testing::minimalBundle("com.example.app", "App");
    c.change(ipa);
    Unpacked u;
    ASSERT_NO_THROW(u.unpack(ipa));
    // The bundle folder itself belongs to the expected tree, even for the cases that list a single
    // file.
    std::set<std::string> expected = {"App.app/"};
    for (const std::string& name : c.expected) expected.insert("App.app/" + name);
    EXPECT_EQ(tree(u.out), expected);
    u.expectNothingElseWritten();
  }
}

TEST(Unzip, RefusesBrokenAndHostileArchivesWithAClearMessage) {
  // Returns the archive as bytes, so that a case can also cut or patch it. The profile is set here
  // so that the "profile twice" case has a first one to repeat.
  auto ipa = [](std::function<void(IpaContents&)> change) {
    IpaContents s;
    s.app = testing::minimalBundle("com.example.app", "App");
    s.app.profile = "profile";
    change(s);
    return testing::ipaBytes(s);
  };
  auto withEntry = [&](ZipEntry entry) { return ipa([&](IpaContents& s) { s.extraEntries = {entry}; }); };
  // Swaps the executable for an explicit ZipEntry of the same name and data, whose zip fields a
  // case can then falsify. The data has to be copied before the reset, and without the reset the
  // archive would hold the entry twice.
  auto damagedExecutable = [&](std::function<void(ZipEntry&)> damage) {
    return ipa([&](IpaContents& s) {
      ZipEntry exe("App", *s.app.executable);
      damage(exe);
      s.app.executable.reset();
      s.app.files = {exe};
    });
  };
  const std::string good = ipa([](IpaContents&) {});
  // The end record is 22 bytes when the archive has no comment, and its last 6 are the directory
  // offset (4 bytes) and the comment length (2). The new offset is little-endian 0x0FFFFFF0, about
  // 256 MiB, far past the end of this small file. It is not 0xFFFFFFFF, which would point to ZIP64
  // records.
  std::string badDirectoryOffset = good;
  badDirectoryOffset.replace(badDirectoryOffset.size() - 6, 4, "\xF0\xFF\xFF\x0F");

  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Messages are matched as substrings. The name with a NUL is built with an explicit length,
  // since a plain C string would stop at that byte. The last case declares 0xFFFFFFF0 bytes, 16
  // short of 4 GiB, so that entry alone stays under the limit named in the message, which covers
  // one import as a whole.
  const Case cases[] = {
      {"empty file", "", "The .ipa is empty"},
      {"text", "not-a-zip-file\n", "The .ipa is not a zip archive."},
      {"cut in half", good.substr(0, good.size() / 2), "may be truncated"},
      {"no end record", good.substr(0, good.size() - 22), "end-of-central-directory record is missing"},
      {"central directory past the end", badDirectoryOffset, "The .ipa"},
      {"no app bundle", testing::zipBytes({ZipEntry("Payload/"), ZipEntry("Payload/readme.txt", "x")}),
       "The .ipa does not contain an app bundle."},
      {"app outside Payload/",
       testing::zipBytes({ZipEntry("payload/A.app/Info.plist", "x"), ZipEntry("A.app/Info.plist", "x")}),
       "does not contain an app bundle"},
      {"app one level too deep", testing::zipBytes({ZipEntry("Payload/x/A.app/Info.plist", "x")}),
       "does not contain an app bundle"},
      {"app without Info.plist", testing::zipBytes({ZipEntry("Payload/A.app/A", "x")}),
       "does not contain an app bundle"},
      {"Info.plist is a symbolic link",
       [] {
         // An Info.plist that is a link does not make its folder an app bundle, so the package
         // counts as having none.
         ZipEntry link("Payload/A.app/Info.plist", "/etc/passwd");
         link.symlink = true;
         return testing::zipBytes({link});
       }(),
       "does not contain an app bundle"},
      {"bundle folder is a symbolic link",
       [] {
         // Here the Info.plist is a regular entry, but the folder above it is a link, and that
         // alone rules the bundle out.
         ZipEntry link("Payload/A.app", "/etc");
         link.symlink = true;
         return testing::zipBytes({link, ZipEntry("Payload/A.app/Info.plist", "x")});
       }(),
       "does not contain an app bundle"},
      {"Info.plist twice", withEntry(ZipEntry("Payload/App.app/Info.plist", "second")),
       "entry \"Payload/App.app/Info.plist\" appears more than once"},
      {"executable twice", withEntry(ZipEntry("Payload/App.app/App", "second")), "appears more than once"},
      {"profile twice", withEntry(ZipEntry("Payload/App.app/embedded.mobileprovision", "2")), "appears more than once"},
      {"name with ..", withEntry(ZipEntry("Payload/App.app/../../evil", "x")), "has a \"..\" component in its name"},
      {"absolute name", withEntry(ZipEntry("/tmp/evil", "x")), "has an absolute name"},
      {"drive letter", withEntry(ZipEntry("C:/evil", "x")), "has an absolute name"},
      {"backslash", withEntry(ZipEntry("Payload\\App.app\\Info.plist", "x")), "has a backslash in its name"},
      {"NUL in a name", withEntry(ZipEntry(std::string("Payload/App.app/Info.plist\0/../x", 33), "x")), "NUL byte"},
      {"encrypted executable", damagedExecutable([](ZipEntry& e) { e.encrypted = true; }),
       "The .ipa's entry \"Payload/App.app/App\" is encrypted."},
      {"unsupported method", damagedExecutable([](ZipEntry& e) { e.method = 14; }), "unsupported compression method"},
      {"checksum damaged", damagedExecutable([](ZipEntry& e) { e.damageCrc = true; }), "checksum does not match"},
      {"stored entry larger than declared", damagedExecutable([](ZipEntry& e) {
         // Stored data is not inflated, yet it is held to its declared size as well and reported
         // with the same words as a deflated entry.
         e.deflate = false;
         e.declaredSize = 4;
       }),
       "inflates past its declared size"},
      {"deflated entry larger than declared", damagedExecutable([](ZipEntry& e) { e.declaredSize = 4; }),
       "inflates past its declared size"},
      {"deflated entry shorter than declared", damagedExecutable([](ZipEntry& e) { e.declaredSize = 1000; }),
       "The .ipa's entry \"Payload/App.app/App\" is damaged"},
      {"claims more than we unpack for one import",
       damagedExecutable([](ZipEntry& e) { e.declaredSize = 0xFFFFFFF0u; }), "more than 4 GiB, the most we unpack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unpacked u;
    try {
      // Only ArchiveError is caught. An exception of another type leaves the test body and fails
      // the test, so the error's type is checked along with its text.
      u.unpackBytes(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    // A refusal may come after some files were written. Those may remain in out/, but nothing may
    // lie beside it.
    u.expectNothingElseWritten();
  }
}

// A file read into memory is refused at its reader's limit before it is inflated, however well it packs.
TEST(Unzip, RefusesAFileLargerThanItsReaderTakesBeforeInflatingIt) {
  // Each size is one byte over its limit, 16 MiB or 4 MiB. The repeated character deflates to very
  // little, so the packed size gives no hint and the refusal has to rest on the declared size.
  const struct {
    const char* what;
    std::function<void(IpaContents&)> change;
    const char* message;
  } cases[] = {
      {"Info.plist", [](IpaContents& s) { s.app.infoBytes = std::string((16 << 20) + 1, ' '); },
       "The .ipa's entry \"Payload/App.app/Info.plist\" is larger than 16 MiB, the most its reader takes."},
      {"profile", [](IpaContents& s) { s.app.profile = std::string((4 << 20) + 1, 'x'); },
       "The .ipa's entry \"Payload/App.app/embedded.mobileprovision\" is larger than 4 MiB, the most its reader "
       "takes."},
      {"iTunesMetadata.plist",
       [](IpaContents& s) { s.extraEntries = {ZipEntry("iTunesMetadata.plist", std::string((16 << 20) + 1, ' '))}; },
       "The .ipa's entry \"iTunesMetadata.plist\" is larger than 16 MiB, the most its reader takes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IpaContents ipa;
    ipa.app = testing::minimalBundle("com.example.app", "App");
    c.change(ipa);
    Unpacked u;
    try {
      u.unpack(ipa);
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      // Compares the whole message, so the entry's name and the limit it quotes are both checked.
      EXPECT_STREQ(e.what(), c.message);
    }
    // Other files may have been unpacked before the refusal, so the sum need not be zero. Staying
    // under 1 MiB, when the smallest refused file is just over 4 MiB, shows that it was not
    // inflated and then rejected.
    std::uintmax_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(u.out))
      if (entry.is_regular_file()) written += entry.file_size();
    EXPECT_LT(written, std::uintmax_t(1) << 20);
  }
  // At the limit, the reader is the one to judge.
  IpaContents atLimit;
  atLimit.app = testing::minimalBundle("com.example.app", "App");
  // Exactly 4 MiB is accepted, so the limit is inclusive. The bytes are no real profile, which
  // does not matter here because unpacking does not parse them.
  atLimit.app.profile = std::string(4 << 20, 'x');
  Unpacked u;
  EXPECT_NO_THROW(u.unpack(atLimit));
}

// Past 4 GiB without ZIP64 records every offset wraps; the entries we need lie beyond the mark.
TEST(Unzip, ReadsPackagesPast4GiBWithoutZip64Records) {
  IpaContents ipa = testing::exampleIpaContents();
  ipa.appFolder = "Notes.app";
  // Puts one stored entry among the others. It is not needed, so it must not appear in the tree
  // below.
  ipa.app.files = {ZipEntry("Stored.bin", "stored, not deflated")};
  ipa.app.files.back().deflate = false;
  Unpacked u;
  testing::WrappedZipLayout layout;
  // The filler that takes the file past 4 GiB lies inside the bundle, under a name the unpacking
  // has no use for.
  layout.fillerName = "Payload/Notes.app/OnDemandResources.bin";
  if (!testing::writeWrappedZip(u.dir / "in.ipa", testing::ipaEntries(ipa), layout))
    GTEST_SKIP() << "this file system cannot hold a sparse file past 4 GiB";
  // Makes sure the offsets really wrap: a 32-bit field records an entry at 4 GiB + 100 as 100. The
  // shift is done in 64 bits because 4 << 30 does not fit an int.
  ASSERT_GT(fs::file_size(u.dir / "in.ipa"), std::uint64_t{4} << 30);

  // Called directly rather than through u.unpack(), which would write in.ipa anew from the
  // description and lose the wrapped layout.
  fs::path bundle = unzipAppBundle(u.dir / "in.ipa", u.out);
  EXPECT_EQ(bundle, u.out / "Notes.app");
  EXPECT_EQ(tree(u.out),
            (std::set<std::string>{"Notes.app/", "Notes.app/Info.plist", "Notes.app/Notes",
                                   "Notes.app/embedded.mobileprovision", "Notes.app/PlugIns/",
                                   "Notes.app/PlugIns/Share.appex/", "Notes.app/PlugIns/Share.appex/Info.plist",
                                   "Notes.app/PlugIns/Share.appex/Share"}));
  EXPECT_EQ(testing::readFile(bundle / "Notes"), *ipa.app.executable);
  EXPECT_EQ(testing::readFile(bundle / "embedded.mobileprovision"), *ipa.app.profile);
}

// Reading past wrapped offsets must not loosen the checks: sizes that cannot be known, duplicates
// and unsafe names are refused as in an ordinary archive.
TEST(Unzip, RefusesWrappedPackagesWhoseNeededEntriesCannotBeTrusted) {
  IpaContents ipa = testing::exampleIpaContents();
  ipa.appFolder = "Notes.app";
  struct Case {
    const char* what;
    std::function<void(std::vector<ZipEntry>&, testing::WrappedZipLayout&)> change;
    const char* message;
  };
  const Case cases[] = {
      // Its recorded sizes are its true ones modulo 2^32: nothing says where it ends.
      {"the executable itself is over 4 GiB",
       [](std::vector<ZipEntry>& entries, testing::WrappedZipLayout& layout) {
         // The small executable is removed first, so that the filler is the one entry of that
         // name; otherwise the package could be refused as having a duplicate. A size of 5 GiB,
         // for instance, would be recorded as 1 GiB.
         std::erase_if(entries, [](const ZipEntry& e) { return e.name == "Payload/Notes.app/Notes"; });
         layout.fillerName = "Payload/Notes.app/Notes";
       },
       "The .ipa's entry \"Payload/Notes.app/Notes\" is 4 GiB or larger"},
      {"a needed entry twice, past the mark",
       [](std::vector<ZipEntry>& entries, testing::WrappedZipLayout&) {
         entries.push_back(ZipEntry("Payload/Notes.app/Info.plist", "second"));
       },
       "appears more than once"},
      {"an unsafe name past the mark",
       [](std::vector<ZipEntry>& entries, testing::WrappedZipLayout&) { entries.push_back(ZipEntry("../evil", "x")); },
       "has a \"..\" component in its name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, because `change` edits the list and the layout in place.
    std::vector<ZipEntry> entries = testing::ipaEntries(ipa);
    testing::WrappedZipLayout layout;
    c.change(entries, layout);
    Unpacked u;
    // The skip returns from the test body, so the remaining cases are not tried either; they need
    // the same kind of file.
    if (!testing::writeWrappedZip(u.dir / "in.ipa", entries, layout))
      GTEST_SKIP() << "this file system cannot hold a sparse file past 4 GiB";
    try {
      unzipAppBundle(u.dir / "in.ipa", u.out);
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

// A package that cannot be read as a file, because it is missing or is a folder, gives FileError,
// whereas the bad archives above give ArchiveError. Callers can tell a wrong path from a bad
// package.
TEST(Unzip, ReportsAMissingPackageAsAFileError) {
  testing::TestDir dir;
  EXPECT_THROW(unzipAppBundle(dir / "missing.ipa", dir.path()), FileError);
  EXPECT_THROW(unzipAppBundle(dir.path(), dir.path()), FileError);
}

}  // namespace
}  // namespace feedsmith
