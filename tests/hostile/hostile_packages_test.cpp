// Broken and hostile packages, run end to end as a publisher would run them:
// `feedsmith new --ipa <package> -o out.json` in a folder of its own, with
// TMPDIR inside that folder.
//
// Whatever the package, the run ends with status 0 or 1 (never a signal),
// prints nothing on standard error, and leaves nothing in the temporary folder
// and nothing outside the files it may write. A package the import cannot use
// fails with the command's two lines and writes no source, and so does a
// damaged signature, whose entitlements would otherwise go missing; a damaged
// part that only lowers the quality of the output (a profile, an executable's
// name) falls back and the source is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"
#include "fixtures/macho_builder.h"
#include "fixtures/plist_builder.h"
#include "fixtures/zip_writer.h"

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;

// Packages are built as byte strings, written into a fresh workspace, fed to the command, and
// judged by its output and by what is left in the folders. The builders start from one example app
// and change it at three depths: the app's contents, the zip entries made from it, or the bytes of
// the finished archive. A table row holds a function that makes the package, called once the
// workspace exists, so that links can name real paths in it. Most tables go through `runCases`,
// which hands each run to `checkRun` and a written source to an optional callback. Two tests loop
// for themselves, because they look at the error text or expect a warning.
const std::string kVictimText = "a file outside the import's reach\n";

// One run's folder: the package, TMPDIR, and a folder that links in packages point at.
struct Workspace {
  // `dir` has to stay the first member: the initializers below build their paths from it, and
  // members are initialized in the order they are declared.
  TestDir dir;
  fs::path tmp = dir / "tmp";
  fs::path outside = dir / "outside";
  fs::path victim = outside / "victim";

  // `outside` must exist before the victim is written into it. It lies beside `tmp`, not in it, so
  // anything that lands there has left the import's own folder.
  Workspace() {
    fs::create_directory(tmp);
    fs::create_directory(outside);
    writeFile(victim, kVictimText);
  }
  // Paths in `args` are relative to the workspace, as the command runs in that folder.
  RunResult run(const std::vector<std::string>& args) {
    return runFeedsmith(args, dir.path(), {{"TMPDIR", tmp.string()}, {"NO_PROXY", "127.0.0.1"}});
  }
};

enum class Outcome { fails, succeeds };

// What every run must keep to, whatever the package; `expected` decides whether a source is written.
void checkRun(Workspace& w, const RunResult& run, Outcome expected) {
  EXPECT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status;
  EXPECT_EQ(run.err, "");
  if (expected == Outcome::fails) {
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(firstLine(run.out), "\u274C Unable to generate source.");
    // Two line breaks in all. The check after this one also catches empty output: `find` then
    // gives npos, and `size() - 1` wraps to the same value.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
    EXPECT_NE(run.out.find('\n'), run.out.size() - 1) << "the second line is missing";
    // The whole listing is compared, so a stray file fails the check as surely as an `out.json`
    // that should not be there.
    EXPECT_EQ(entriesOf(w.dir.path()), (std::vector<std::string>{"App.ipa", "outside", "tmp"}));
  } else {
    EXPECT_EQ(run.status, 0) << run.out;
    // The names are listed in byte order: "out.json" comes before "outside" because '.' sorts
    // below 's'.
    EXPECT_EQ(entriesOf(w.dir.path()), (std::vector<std::string>{"App.ipa", "out.json", "outside", "tmp"}));
  }
  EXPECT_TRUE(fs::is_empty(w.tmp)) << "the import left files in its temporary folder";
  // The listing shows a file added to or removed from the folder, and the text on the next line
  // shows one overwritten in place. Both are checked whether the run was to fail or to succeed.
  EXPECT_EQ(entriesOf(w.outside), std::vector<std::string>{"victim"});
  EXPECT_EQ(readFile(w.victim), kVictimText);
}

// The example app without a profile, so that the developer's name comes from the signature.
IpaContents unsignedProfileApp() {
  ExampleApp app;
  app.teamName = "";
  return exampleIpaContents(app);
}

// The change is made before the package is put together, so the zip's sizes and checksums agree
// with it. For headers that disagree with their data, use `withEntryChanged`.
std::string withApp(const std::function<void(IpaContents&)>& change) {
  IpaContents ipa = unsignedProfileApp();
  change(ipa);
  return ipaBytes(ipa);
}

// The entry is added beside the app's own ones, without a look at their names: passing a name the
// package already has is how the tests get duplicates. The lambda may move `entry` because
// `withApp` calls it once.
std::string withEntry(ZipEntry entry) {
  return withApp([&](IpaContents& ipa) { ipa.extraEntries.push_back(std::move(entry)); });
}

// In a zip, a symbolic link is an entry whose data is the path it points to, so the target goes
// where a file's contents would.
ZipEntry link(std::string name, std::string target) {
  ZipEntry entry(std::move(name), std::move(target));
  entry.symlink = true;
  return entry;
}

// The example package with the entry `name` changed, written by hand so that
// its headers can say what the builder would never write.
std::string withEntryChanged(const std::string& name, const std::function<void(ZipEntry&)>& change) {
  // These are the entries the builder would have zipped, so all but the named one stay as in a
  // good package.
  std::vector<ZipEntry> entries = ipaEntries(unsignedProfileApp());
  bool found = false;
  for (ZipEntry& entry : entries) {
    if (entry.name != name) continue;
    change(entry);
    found = true;
  }
  // A misspelt name would otherwise give an undamaged package, and the case would test nothing.
  if (!found) throw std::runtime_error("no entry " + name);
  return zipBytes(entries);
}

std::string withExecutableEntry(const std::function<void(ZipEntry&)>& damage) {
  return withEntryChanged("Payload/Notes.app/Notes", damage);
}

// The bytes take the place of the encoded Info.plist, so they need not be a property list at all.
std::string withInfoBytes(std::string bytes) {
  return withApp([&](IpaContents& ipa) { ipa.app.infoBytes = std::move(bytes); });
}

// The bytes go through `unsigned char` because a plain char of 0x80 or more may be negative and
// would fill the upper bits with ones. The bytes 34 12 give 0x1234.
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// The upper half is made 32 bits unsigned before the shift: a 16-bit value is promoted to int, and
// shifting 0x8000 or more by 16 would not fit there.
std::uint32_t le32(const std::string& b, std::size_t at) { return le16(b, at) | std::uint32_t(le16(b, at + 2)) << 16; }
// Writes the low 16 bits, low byte first, and drops the rest: 400 (0x0190) becomes 90 01.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// An archive whose central directory also lists `copies` more entries, named by
// `copyName`, that all point at the local data of the entry `sourceName`: the
// shape of an overlapping-entry zip bomb, a small package that claims far more.
std::string withSharedData(std::string zip, const std::string& sourceName, int copies,
                           const std::function<std::string(int)>& copyName) {
  // End record: the last 22 bytes (no comment); central directory size at 12, offset at 16.
  const std::size_t end = zip.size() - 22;
  // Both values are read before anything is added. The offset stays right afterwards, since the
  // new records go behind the old ones and nothing in front of the directory moves.
  const std::uint32_t directorySize = le32(zip, end + 12), directoryOffset = le32(zip, end + 16);
  std::string directory = zip.substr(directoryOffset, directorySize);
  std::string sourceRecord;
  for (std::size_t at = 0; at < directory.size();) {
    // A central record is 46 fixed bytes followed by the name, the extra field and the comment,
    // with their lengths at 28, 30 and 32. For "Payload/Notes.app/Notes", 23 characters with
    // neither of the other two, the next record starts 46 + 23 = 69 bytes on.
    std::size_t length = 46 + le16(directory, at + 28) + le16(directory, at + 30) + le16(directory, at + 32);
    // The lengths are compared first, because `compare` looks at no more than the first
    // `sourceName.size()` bytes and would also accept a longer name that begins the same way.
    if (le16(directory, at + 28) == sourceName.size() && directory.compare(at + 46, sourceName.size(), sourceName) == 0)
      sourceRecord = directory.substr(at, 46);  // no extra field or comment
    at += length;
  }
  if (sourceRecord.empty()) throw std::runtime_error("the entry " + sourceName + " is missing");
  std::string more;
  for (int i = 0; i < copies; ++i) {
    // The copy keeps the source's sizes, checksum, method and local header offset, and that offset
    // is what makes the entries share data. The name is changed in the directory alone; the local
    // header still has the source's.
    std::string record = sourceRecord;
    std::string name = copyName(i);
    put16(record, 28, static_cast<std::uint32_t>(name.size()));
    put16(record, 30, 0);
    // The template is cut to the 46 fixed bytes, so the extra field and comment lengths must be
    // zero, or a reader would step into the next record.
    put16(record, 32, 0);
    more += record + name;
  }
  std::string endRecord = zip.substr(end);
  // The number of entries is stored twice, for this disk and for the whole archive, in 16 bits
  // each. Existing entries and copies together must stay within 65,535.
  const std::uint32_t count = le16(endRecord, 10) + static_cast<std::uint32_t>(copies);
  put16(endRecord, 8, count);
  put16(endRecord, 10, count);
  put32(endRecord, 12, directorySize + static_cast<std::uint32_t>(more.size()));
  // The new records go between the old directory and the end record, so the directory remains one
  // unbroken run whose enlarged size was set above.
  return zip.substr(0, end) + more + endRecord;
}

// Copies of one 256 KiB resource, which the import never reads.
std::string overlappingEntryBomb(int copies) {
  // With 400 copies the listing claims a further 400 × 256 KiB = 100 MiB, while the data is in the
  // package once.
  const std::string kernelName = "Payload/Notes.app/Resources/kernel";
  return withSharedData(withEntry(ZipEntry(kernelName, std::string(256 * 1024, 'A'))), kernelName, copies,
                        [](int i) { return "Payload/Notes.app/Resources/copy" + std::to_string(i); });
}

// Extension Info.plists that all share the app executable's data, which the import does read.
std::string overlappingBundleFilesBomb(int copies) {
  // The number in each path gives the copies different names, so what this package shows is shared
  // data and not a duplicate name.
  return withSharedData(withEntry(ZipEntry("Payload/Notes.app/Resources/x", "x")), "Payload/Notes.app/Notes", copies,
                        [](int i) { return "Payload/Notes.app/PlugIns/E" + std::to_string(i) + ".appex/Info.plist"; });
}

// `bytes` is a function because the workspace's path is not known while the table is being built;
// `outcome` picks the branch of `checkRun`.
struct PackageCase {
  const char* what;
  std::function<std::string(const Workspace&)> bytes;  // the package, which may name paths in the workspace
  Outcome outcome;
};

// Without `checkSource` the default is an empty function, which tests as false below, and the run
// is judged by `checkRun` alone.
void runCases(const std::vector<PackageCase>& cases,
              const std::function<void(const PackageCase&, const nlohmann::json&)>& checkSource = {}) {
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new workspace for every case, since the listings in `checkRun` would count anything an
    // earlier run left behind.
    Workspace w;
    writeFile(w.dir / "App.ipa", c.bytes(w));
    RunResult run = w.run({"new", "--ipa", "App.ipa", "-o", "out.json"});
    checkRun(w, run, c.outcome);
    // `checkRun` reports a missing `out.json` without stopping the test, so the file is looked for
    // again here and the remaining cases still run.
    if (checkSource && c.outcome == Outcome::succeeds && fs::exists(w.dir / "out.json"))
      checkSource(c, nlohmann::json::parse(readFile(w.dir / "out.json")));
  }
}

using PackageBytes = std::function<std::string(const Workspace&)>;
// For packages that need no path from the workspace. The bytes are made while the table is built,
// and each call returns a copy of them.
PackageBytes fixed(std::string bytes) {
  return [bytes = std::move(bytes)](const Workspace&) { return bytes; };
}

TEST(HostilePackages, ArchivesThatAreNotAppPackages) {
  const std::string good = ipaBytes(unsignedProfileApp());
  // Cutting to two thirds loses the end record along with the entries near the end. Dropping the
  // last 22 bytes loses the end record alone, with the entries and the central directory still
  // whole.
  std::vector<PackageCase> cases = {
      {"not a zip", fixed("this is a text file, not an archive\n"), Outcome::fails},
      {"empty", fixed(""), Outcome::fails},
      {"truncated", fixed(good.substr(0, good.size() * 2 / 3)), Outcome::fails},
      {"no end record", fixed(good.substr(0, good.size() - 22)), Outcome::fails},
      {"no app bundle", fixed(zipBytes({ZipEntry("Payload/"), ZipEntry("Payload/readme.txt", "hello")})),
       Outcome::fails},
      {"an app folder without an Info.plist", fixed(zipBytes({ZipEntry("Payload/A.app/A", "x")})), Outcome::fails},
  };
  runCases(cases);
}

TEST(HostilePackages, SeveralAppsImportTheFirstByName) {
  std::vector<PackageCase> cases = {{"two apps", fixed(withApp([](IpaContents& ipa) {
                                       IpaContents other = unsignedProfileApp();
                                       // "Another.app" sorts before "Notes.app", so its identifier
                                       // in the source shows that the choice went by name.
                                       other.appFolder = "Another.app";
                                       other.app.info.set("CFBundleIdentifier",
                                                          PlistValue{std::string("com.example.another")});
                                       // The other app's own "Payload/" folder entry is left out,
                                       // because the package it joins is built with the same
                                       // layout and the name could then occur twice.
                                       for (ZipEntry entry : ipaEntries(other))
                                         if (!entry.isDirectory() || entry.name != "Payload/")
                                           ipa.extraEntries.push_back(entry);
                                     })),
                                     Outcome::succeeds}};
  runCases(cases, [](const PackageCase&, const nlohmann::json& source) {
    EXPECT_EQ(source["apps"][0]["bundleIdentifier"], "com.example.another");
  });
}

TEST(HostilePackages, HostileArchiveEntries) {
  // A duplicate or a shared entry fails the run when it concerns a file the import reads; among
  // resources it does not. The length 35 for the name with a NUL is 23 characters, the NUL and 11
  // more, and is passed because a string made from the literal alone would end at the NUL.
  std::vector<PackageCase> cases = {
      {"Info.plist twice", fixed(withEntry(ZipEntry("Payload/Notes.app/Info.plist", "second"))), Outcome::fails},
      {"executable twice", fixed(withEntry(ZipEntry("Payload/Notes.app/Notes", "second"))), Outcome::fails},
      {"a resource twice, which is never read", fixed(withEntry(ZipEntry("Payload/Notes.app/PkgInfo", "APPL????"))),
       Outcome::succeeds},
      {"an entry that inflates past its declared size",
       fixed(withExecutableEntry([](ZipEntry& e) { e.declaredSize = 64; })), Outcome::fails},
      {"a stored entry longer than declared", fixed(withExecutableEntry([](ZipEntry& e) {
         // Storing the entry takes the inflater out of the case: the data is in the archive at its
         // full length, with 64 declared for it.
         e.deflate = false;
         e.declaredSize = 64;
       })),
       Outcome::fails},
      {"an overlapping-entry bomb in the resources", fixed(overlappingEntryBomb(400)), Outcome::succeeds},
      {"an overlapping-entry bomb in the files we read", fixed(overlappingBundleFilesBomb(40)), Outcome::fails},
      {"an encrypted executable", fixed(withExecutableEntry([](ZipEntry& e) { e.encrypted = true; })), Outcome::fails},
      {"an encrypted Info.plist",
       fixed(withEntryChanged("Payload/Notes.app/Info.plist", [](ZipEntry& e) { e.encrypted = true; })),
       Outcome::fails},
      {"an unsupported compression method", fixed(withExecutableEntry([](ZipEntry& e) { e.method = 12; })),
       Outcome::fails},
      {"a name with ..", fixed(withEntry(ZipEntry("Payload/Notes.app/../../outside/evil", "x"))), Outcome::fails},
      {"an absolute name", [](const Workspace& w) { return withEntry(ZipEntry((w.outside / "evil").string(), "x")); },
       Outcome::fails},
      {"a name with backslashes", fixed(withEntry(ZipEntry("Payload\\Notes.app\\..\\..\\evil", "x"))), Outcome::fails},
      {"a name with NUL", fixed(withEntry(ZipEntry(std::string("Payload/Notes.app/Notes\0/../../evil", 35), "x"))),
       Outcome::fails},
  };
  runCases(cases);
}

TEST(HostilePackages, SymbolicLinksAreNeverFollowed) {
  // Replaces an entry by a link of the same name, so the name does not occur twice. `name` and
  // `target` are captured by value because the returned function runs after this call has ended;
  // the inner lambda can use references, as it is finished before `withEntryChanged` returns.
  auto appWhere = [](const std::string& name, std::function<std::string(const Workspace&)> target) {
    return [name, target](const Workspace& w) {
      return withEntryChanged(name, [&](ZipEntry& entry) { entry = link(name, target(w)); });
    };
  };
  auto victim = [](const Workspace& w) { return w.victim.string(); };
  // From Payload/Notes.app two steps up lead to the folder holding Payload. Were the package
  // unpacked in the workspace itself, this path would end at the victim.
  auto relativeVictim = [](const Workspace&) { return std::string("../../outside/victim"); };
  // A link in place of the Info.plist or the bundle folder leaves nothing to import, so the run
  // fails. One in place of the executable, the profile or the extensions folder costs what that
  // part would have told, and the source is still written.
  std::vector<PackageCase> cases = {
      {"Info.plist is a link", appWhere("Payload/Notes.app/Info.plist", victim), Outcome::fails},
      {"executable is a link", appWhere("Payload/Notes.app/Notes", relativeVictim), Outcome::succeeds},
      {"profile is a link",
       [](const Workspace& w) { return withEntry(link("Payload/Notes.app/embedded.mobileprovision", w.victim)); },
       Outcome::succeeds},
      {"bundle folder is a link",
       [](const Workspace& w) {
         // The Info.plist under the link is a good one, so a failure here comes from the link and
         // not from an unreadable property list.
         return zipBytes({link("Payload/Notes.app", w.outside.string()),
                          ZipEntry("Payload/Notes.app/Info.plist",
                                   encodePlist(unsignedProfileApp().app.info, PlistFormat::binary))});
       },
       Outcome::fails},
      {"extension folder is a link",
       [](const Workspace& w) {
         return withApp([&](IpaContents& ipa) {
           // The example's own extensions are removed, so the link is what stands at the PlugIns
           // path.
           ipa.extensions.clear();
           ipa.extraEntries = {link("Payload/Notes.app/PlugIns", w.outside.string()),
                               ZipEntry("Payload/Notes.app/PlugIns/X.appex/Info.plist", "x")};
         });
       },
       Outcome::succeeds},
  };
  runCases(cases);
}

TEST(HostilePackages, InfoPlistsTheImportCannotUse) {
  RawBinaryPlist cycle;
  // Object 0 is a dictionary with one pair: its key is object 1, "self", and its value is object
  // 0, the dictionary itself. A reader that follows references without keeping track would never
  // come to an end.
  cycle.objects = {bplistDict({1}, {0}), bplistAscii("self")};
  PlistDictionary noIdentifier = unsignedProfileApp().app.info;
  // `noIdentifier` still has all the keys; `kept` is the copy that lacks the bundle identifier,
  // and it is the one used below.
  PlistDictionary kept;
  for (const auto& [key, value] : noIdentifier.entries())
    if (key != "CFBundleIdentifier") kept.set(key, value);
  // The two deep lists are there for the stack: a reader that calls itself once per level could
  // exhaust it at 100,000 levels and die of a signal, which `checkRun` does not accept as a
  // failure.
  std::vector<PackageCase> cases = {
      {"garbage", fixed(withInfoBytes("\x01\x02 not a property list")), Outcome::fails},
      {"not a dictionary",
       fixed(withInfoBytes(encodePlist(plistArray({PlistValue{std::string("x")}}), PlistFormat::binary))),
       Outcome::fails},
      {"cyclic", fixed(withInfoBytes(assembleBinaryPlist(cycle))), Outcome::fails},
      {"100,000 levels deep, binary", fixed(withInfoBytes(deeplyNestedBinaryPlist(100'000))), Outcome::fails},
      {"100,000 levels deep, XML", fixed(withInfoBytes(deeplyNestedXmlPlist(100'000))), Outcome::fails},
      {"XML with a NUL in a string",
       fixed(withInfoBytes(std::string("<plist><dict><key>CFBundleIdentifier</key>"
                                       "<string>a\0b</string></dict></plist>",
                                       76))),
       Outcome::fails},
      {"no bundle identifier", fixed(withInfoBytes(encodePlist(kept, PlistFormat::xml))), Outcome::fails},
  };
  runCases(cases);
}

TEST(HostilePackages, ExecutableNamesThatLeadOutOfTheBundle) {
  auto named = [](const char* executable) {
    return fixed(withApp([&](IpaContents& ipa) {
      // Copied before the `reset` below, which would take the bytes away.
      std::string bytes = *ipa.app.executable;
      ipa.app.info.set("CFBundleExecutable", PlistValue{std::string(executable)});
      ipa.app.executable.reset();
      // The same signed executable is put at both places the names with a slash lead to:
      // "sub/Notes" directly, and "../Notes.app/Notes" by way of the parent folder. If either name
      // were followed, the signature would give a developer's name.
      ipa.extraEntries.push_back(ZipEntry("Payload/Notes.app/Notes", bytes));
      ipa.extraEntries.push_back(ZipEntry("Payload/Notes.app/sub/Notes", bytes));
    }));
  };
  std::vector<PackageCase> cases = {
      {"a name with a slash", named("sub/Notes"), Outcome::succeeds},
      {"a name with ..", named("../Notes.app/Notes"), Outcome::succeeds},
      {"the name ..", named(".."), Outcome::succeeds},
  };
  // Without its executable the app has no signature to name its developer.
  runCases(cases, [](const PackageCase&, const nlohmann::json& source) {
    EXPECT_EQ(source["apps"][0]["developerName"], "Unknown Developer");
  });
}

TEST(HostilePackages, DamagedSignaturesFailNamingTheExecutableDamagedProfilesOnlyLoseTheirInformation) {
  // The part between the colon and the bracket is the developer's name that the cases with a
  // readable signature expect in the source.
  const std::string kSigner = "Apple Development: Jane Doe (AB12CD34EF)";
  auto signedSlice = [&](const RequirementExpr& requirement) {
    SliceLayout slice;
    slice.signature =
        signedWith(plistDict({{"get-task-allow", PlistValue{true}}}), designatedRequirementSet(requirement));
    return slice;
  };
  // The undamaged slice that the damaged ones start from; `thin` and `universal` change copies, so
  // the order of the cases does not matter.
  const SliceLayout good = signedSlice(developmentRequirement("com.Example.Notes", kSigner));
  auto thin = [&](const std::function<void(SliceLayout&)>& damage) {
    SliceLayout slice = good;
    damage(slice);
    return buildThinMachO(slice);
  };
  auto universal = [&](const std::function<void(UniversalLayout&)>& damage) {
    UniversalLayout layout;
    layout.slices = {good};
    // The alignment is given as a power of two: 6 means 2^6 = 64 bytes.
    layout.alignLog2 = 6;
    damage(layout);
    return buildUniversalMachO(layout);
  };
  auto withRequirementBlob = [&](std::string blobBytes) {
    // Puts raw bytes where the requirements belong, with the rest of the signature built as usual.
    // The damage reaches through `signature`, so `good` must have one.
    return thin([&](SliceLayout& s) { s.signature->requirements = std::move(blobBytes); });
  };
  auto executable = [](std::string bytes) {
    return fixed(withApp([&](IpaContents& ipa) { ipa.app.executable = bytes; }));
  };

  // A damaged signature fails the run naming the executable: published, the app would list none of the
  // entitlements it was signed with. A format the signature reader does not know (a universal header with
  // more architectures than any real one, as a Java class file has) is no signature at all.
  const std::string kDamaged = "The code signature of \"Notes.app/Notes\" cannot be read: ";
  // `developer` is null for the runs that must fail, where no source is written and nothing is
  // compared with it.
  struct Case {
    PackageCase package;
    const char* developer;  // for a run that succeeds
  };
  // A load command of size zero would hold a reader that steps by that size on the spot. A count
  // of 0x20000000 index entries of 8 bytes makes 2^32, which is 0 in 32 bits and could slip past a
  // size check. A blob's length includes its 8-byte header, so 4 is too short, while 0x7FFFFFFF
  // runs far past the signature.
  const std::vector<Case> cases = {
      {{"a good signature (the control)", executable(thin([](SliceLayout&) {})), Outcome::succeeds}, "Jane Doe"},
      {{"a zero-sized load command", executable(thin([](SliceLayout& s) { s.zeroSizedLoadCommand = true; })),
        Outcome::fails},
       nullptr},
      {{"a signature past the end of the file",
        executable(thin([](SliceLayout& s) { s.signatureOffsetOverride = 0x7FFFFF00; })), Outcome::fails},
       nullptr},
      {{"a superblob with an absurd count",
        executable(thin([](SliceLayout& s) { s.signature->countOverride = 0x20000000; })), Outcome::fails},
       nullptr},
      {{"a blob shorter than its header",
        executable(withRequirementBlob(std::string("\xFA\xDE\x0C\x01\x00\x00\x00\x04", 8))), Outcome::fails},
       nullptr},
      {{"a blob longer than the signature",
        executable(withRequirementBlob(std::string("\xFA\xDE\x0C\x01\x7F\xFF\xFF\xFF\x00\x00\x00\x00", 12))),
        Outcome::fails},
       nullptr},
      {{"a requirement nested 20,000 deep",
        executable(withRequirementBlob(designatedRequirementSet(req::nestedNot(20'000)))), Outcome::fails},
       nullptr},
      {{"a universal header with an absurd count",
        executable(universal([](UniversalLayout& u) { u.archCountOverride = 0xFFFFFFFF; })), Outcome::succeeds},
       "Unknown Developer"},
      {{"universal slices past the end",
        executable(universal([](UniversalLayout& u) { u.sliceSizeSlack = std::uint64_t(1) << 30; })), Outcome::fails},
       nullptr},
      {{"a profile that is garbage, beside a good signature",
        fixed(withApp([](IpaContents& ipa) { ipa.app.profile = std::string(4096, '\x30'); })), Outcome::succeeds},
       "Jane Doe"},
  };
  // The steps are those of `runCases`, repeated here because the text of the second output line
  // has to be compared as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package.what);
    Workspace w;
    writeFile(w.dir / "App.ipa", c.package.bytes(w));
    RunResult run = w.run({"new", "--ipa", "App.ipa", "-o", "out.json"});
    checkRun(w, run, c.package.outcome);
    if (c.package.outcome == Outcome::fails) {
      // The comparison stops where the reason begins, as that differs from case to case. With no
      // line break in the output, npos + 1 wraps to 0 and the check fails on the first line
      // instead of throwing.
      EXPECT_EQ(run.out.substr(run.out.find('\n') + 1, kDamaged.size()), kDamaged) << run.out;
    } else if (fs::exists(w.dir / "out.json")) {
      EXPECT_EQ(nlohmann::json::parse(readFile(w.dir / "out.json"))["apps"][0]["developerName"], c.developer);
    }
  }
}

}  // namespace
}  // namespace feedsmith::testing

namespace feedsmith::testing {
namespace {

// The tint colour is all that depends on the catalogue, so a damaged one is a
// fallback the user is told of, not a failure; a missing one says nothing.
TEST(HostilePackages, ADamagedAssetCatalogueGivesASystemColourWithAWarning) {
  // These runs are not given to `checkRun`, which demands an empty standard error, while the
  // damaged catalogue must produce a warning there.
  const struct {
    const char* what;
    std::string catalogue;
    std::string warning;
  } cases[] = {
      {"damaged", "this is not a catalogue, just some text that is long enough",
       "\u26A0\uFE0F The asset catalogue \"Notes.app/Assets.car\" cannot be read: it is not a compiled asset "
       "catalogue. "
       "The app's tint colour is one of the system colours instead.\n"},
      {"missing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ExampleApp app;
    // The app names an accent colour, and this gives the import a reason to open the catalogue.
    app.accentColorName = "AccentColor";
    app.assetCatalog = c.catalogue;
    writeExampleIpa(w.dir / "App.ipa", app);
    RunResult run = w.run({"new", "--ipa", "App.ipa", "-o", "out.json"});
    EXPECT_EQ(run.status, 0) << run.out;
    // Standard error is compared as a whole, so the warning may appear no more than once and with
    // nothing beside it.
    EXPECT_EQ(run.err, c.warning);
    const std::string tint = nlohmann::json::parse(readFile(w.dir / "out.json"))["apps"][0]["tintColor"];
    // The length alone is checked, so the test does not depend on which system colour is picked.
    EXPECT_EQ(tint.size(), 6u) << tint;
  }
}

}  // namespace
}  // namespace feedsmith::testing
