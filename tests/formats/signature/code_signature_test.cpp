// Entitlements and requirement text read from executables on disk, and the hostile corpus.
#include "formats/signature/code_signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fixtures/macho_builder.h"
#include "fixtures/plist_builder.h"
#include "fixtures/test_dir.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using testing::Arch;
using testing::SignatureLayout;
using testing::SliceLayout;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using testing::UniversalLayout;
namespace req = testing::req;

// Builds executables in memory from layouts, writes them to a temporary folder or wraps them as a
// byte source, and checks what the entitlement and requirement readers make of them. Small helpers
// turn a signature into a slice and slices into a universal layout, and the fixture builders turn
// those into bytes. The tests go from good files through the choice of slice to unsigned files,
// damage and truncation. Two outcomes are kept apart: nothing to read gives an empty result, while
// a broken signature throws FormatError. The sample keys are deliberately unsorted, so that signer
// order and sorted order differ.
PlistDictionary sampleEntitlements() {
  return testing::plistDict({
      {"application-identifier", PlistValue{std::string("T1.com.example.app")}},
      {"get-task-allow", PlistValue{true}},
      {"com.apple.developer.team-identifier", PlistValue{std::string("T1")}},
      {"keychain-access-groups", testing::plistArray({PlistValue{std::string("T1.com.example.app")}})},
  });
}

// Keeps the order of the entries, so comparing the result checks the order of the keys as well as
// their presence.
std::vector<std::string> keysOf(const PlistDictionary& d) {
  std::vector<std::string> keys;
  for (const auto& entry : d.entries()) keys.push_back(entry.first);
  return keys;
}

SliceLayout slice(Arch arch, SignatureLayout signature) {
  SliceLayout s;
  s.arch = arch;
  s.signature = std::move(signature);
  return s;
}

UniversalLayout universal(bool fat64, std::vector<SliceLayout> slices) {
  UniversalLayout layout;
  layout.fat64 = fat64;
  layout.slices = std::move(slices);
  return layout;
}

// The folder must be declared before the path: members are initialised in declaration order, and
// the path is derived from the folder. The fixed name "App" reappears in the error text that the
// damage test expects.
struct Executable {
  testing::TestDir dir;
  std::filesystem::path path;
  explicit Executable(const std::string& bytes) : path(dir / "App") { testing::writeFile(path, bytes); }
};

TEST(CodeSignature, ReadsEitherEntitlementEncoding) {
  const PlistDictionary entitlements = sampleEntitlements();
  const std::vector<std::string> signerOrder = keysOf(entitlements);
  // The DER form yields its keys sorted. Here "com.apple..." comes before "get-task-allow", the
  // reverse of the order in the sample, which shows which encoding an answer came from.
  const std::vector<std::string> sortedOrder = {"application-identifier", "com.apple.developer.team-identifier",
                                                "get-task-allow", "keychain-access-groups"};
  SignatureLayout xmlOnly, derOnly, both = testing::signedWith(entitlements), brokenXml, xmlNotADictionary;
  xmlOnly.xmlEntitlements = testing::entitlementsXml(entitlements);
  derOnly.derEntitlements = testing::entitlementsDer(entitlements);
  // The dictionary is never closed, so the XML cannot be parsed, and the DER copy beside it has to
  // supply the answer.
  brokenXml.xmlEntitlements = "<?xml version=\"1.0\"?><plist><dict><key>a</key>";
  brokenXml.derEntitlements = testing::entitlementsDer(entitlements);
  // This one is well-formed XML, but its root is an array. Parsing succeeds and the type of the
  // root has to trigger the fallback.
  xmlNotADictionary.xmlEntitlements = "<plist version=\"1.0\"><array/></plist>";
  xmlNotADictionary.derEntitlements = testing::entitlementsDer(entitlements);
  both.trailingBytes = 4096;  // leftover non-zero bytes after the superblob, as some signers leave
  // Copied once the XML has been filled in. The two NUL bytes are then appended to the copy, so
  // the plain XML case stays as it was.
  SignatureLayout xmlWithTrailingNul = xmlOnly;
  *xmlWithTrailingNul.xmlEntitlements += std::string(2, '\0');

  struct Case {
    const char* name;
    SignatureLayout signature;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"XML only", xmlOnly, signerOrder},
      {"XML with trailing NUL bytes", xmlWithTrailingNul, signerOrder},
      {"DER only", derOnly, sortedOrder},
      {"both: the XML form and its order win", both, signerOrder},
      {"damaged XML falls back to DER", brokenXml, sortedOrder},
      {"XML that is not a dictionary falls back to DER", xmlNotADictionary, sortedOrder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Executable exe(testing::buildThinMachO(slice(Arch::arm64, c.signature)));
    PlistDictionary read = readEntitlements(exe.path);
    EXPECT_EQ(keysOf(read), c.keys);
    EXPECT_EQ(read.string("application-identifier"), "T1.com.example.app");
    // Two questions are asked of the value: first whether the key exists and holds a boolean, then
    // whether that boolean is true. The ASSERT has to come first because the next line
    // dereferences both results.
    ASSERT_TRUE(read.find("get-task-allow") && read.find("get-task-allow")->asBool());
    EXPECT_TRUE(*read.find("get-task-allow")->asBool());
    ASSERT_TRUE(read.find("keychain-access-groups") && read.find("keychain-access-groups")->asArray());
    EXPECT_EQ(read.find("keychain-access-groups")->asArray()->size(), 1u);
  }
}

TEST(CodeSignature, ReadsTheRequirementText) {
  SignatureLayout signature;
  // The last escape, \x65, is a plain letter e. Written as a letter it would be taken as one more
  // hex digit of the \xb1 before it, since a hex escape runs on as long as hex digits follow.
  signature.requirements = testing::designatedRequirementSet(testing::developmentRequirement(
      "com.example.app", "Apple Development: Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z (AB12CD34EF)"));
  Executable exe(testing::buildThinMachO(slice(Arch::arm64, signature)));
  // The whole text is compared, so a change in spacing, quoting or the trailing comment marker
  // fails here. The accented letters must come out as the same UTF-8 bytes that went in.
  EXPECT_EQ(readRequirementsText(exe.path),
            "designated => identifier \"com.example.app\" and anchor apple generic and certificate "
            "leaf[subject.CN-\"Apple Development: José Núñez (AB12CD34EF)\"] and certificate "
            "1[field.1.2.840.113635.100.6.2.1] /* exists */");

  // An ad-hoc signature stores an empty set; a linker signature stores none.
  SignatureLayout adHoc;
  adHoc.requirements = testing::requirementSet({});
  adHoc.cms = "";
  Executable adHocExe(testing::buildThinMachO(slice(Arch::arm64, adHoc)));
  EXPECT_EQ(readRequirementsText(adHocExe.path), "");
  // A default layout still gives the slice a signature, though one without entitlements or
  // requirements. That must read as empty, not as damage.
  Executable linkerExe(testing::buildThinMachO(slice(Arch::arm64, SignatureLayout{})));
  EXPECT_EQ(readRequirementsText(linkerExe.path), "");
  EXPECT_TRUE(readEntitlements(linkerExe.path).empty());
}

TEST(CodeSignature, ReadsThePreferredSliceOfUniversalFiles) {
  // Gives each slice its own entitlement key and identifier, so the values read back reveal which
  // slice they came from.
  auto signedFor = [](const std::string& identifier, const std::string& key) {
    SignatureLayout s = testing::signedWith(testing::plistDict({{key, PlistValue{true}}}),
                                            testing::designatedRequirementSet(req::identifier(identifier)));
    s.identifier = identifier;
    return s;
  };
  struct Case {
    const char* name;
    UniversalLayout layout;
    const char* key;
    const char* requirements;
  };
  // The signature member is left unset, which makes this an arm64 slice with no signature at all,
  // unlike one with an empty signature.
  SliceLayout unsignedArm64;
  unsignedArm64.arch = Arch::arm64;
  const std::vector<Case> cases = {
      {"32-bit table, arm64 last",
       universal(false, {slice(Arch::x86_64, signedFor("intel", "x")), slice(Arch::arm64, signedFor("arm", "a"))}), "a",
       "designated => identifier \"arm\""},
      {"64-bit table, arm64 over arm64e and armv7",
       universal(true, {slice(Arch::armv7, signedFor("v7", "7")), slice(Arch::arm64e, signedFor("e", "e")),
                        slice(Arch::arm64, signedFor("arm", "a"))}),
       "a", "designated => identifier \"arm\""},
      {"arm64e over armv7",
       universal(false, {slice(Arch::armv7, signedFor("v7", "7")), slice(Arch::arm64e, signedFor("e", "e"))}), "e",
       "designated => identifier \"e\""},
      {"an unsigned arm64 slice gives way",
       universal(false, {slice(Arch::x86_64, signedFor("intel", "x")), unsignedArm64}), "x",
       "designated => identifier \"intel\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Executable exe(testing::buildUniversalMachO(c.layout));
    // Both readers are checked against the same case because they must settle on the same slice.
    // Entitlements from one architecture with requirements from another would describe no real
    // signature.
    EXPECT_EQ(keysOf(readEntitlements(exe.path)), std::vector<std::string>{c.key});
    EXPECT_EQ(readRequirementsText(exe.path), c.requirements);
  }
}

TEST(CodeSignature, FilesWithoutASignatureHaveNothing) {
  testing::TestDir dir;
  SliceLayout unsignedSlice;
  // The Java class begins with the universal magic, and its next four bytes would read as 0x37, or
  // 55 architectures. The explicit length of 8 is needed because the literal contains NUL bytes,
  // at which a plain conversion would stop.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"unsigned", testing::buildThinMachO(unsignedSlice)},
      {"empty", ""},
      {"script", "#!/bin/sh\nexit 0\n"},
      {"Java class", std::string("\xca\xfe\xba\xbe\x00\x00\x00\x37", 8) + std::string(64, 'j')},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    testing::writeFile(dir / name, bytes);
    EXPECT_TRUE(readEntitlements(dir / name).empty());
    EXPECT_EQ(readRequirementsText(dir / name), "");
  }
  // Neither a missing file, a folder nor a FIFO (which would block a plain open) is an error.
  std::filesystem::create_directory(dir / "folder");
  // ASSERT, because without the FIFO that case would merely repeat the missing-file one.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"missing", "folder", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(readEntitlements(dir / name).empty());
    EXPECT_EQ(readRequirementsText(dir / name), "");
  }
}

// Each structure broken on purpose: nothing crashes, and both readers report the damage, naming the file.
TEST(CodeSignature, DamagedSignaturesAreFormatErrorsNamingTheFile) {
  const PlistDictionary entitlements = sampleEntitlements();
  const std::string requirements =
      testing::designatedRequirementSet(testing::developmentRequirement("com.example.app", "Apple Development: X (Y)"));
  // Starts from a fresh, good slice on each call, so one case's damage cannot leak into the next.
  auto thin = [&](auto tweak) {
    SliceLayout s = slice(Arch::arm64, testing::signedWith(entitlements, requirements));
    tweak(s);
    return testing::buildThinMachO(s);
  };
  // Narrows thin to the signature itself. Dereferencing is valid because the slice helper has just
  // set it.
  auto signature = [&](auto tweak) { return thin([&](SliceLayout& s) { tweak(*s.signature); }); };
  auto fat = [&](auto tweak) {
    UniversalLayout layout = universal(false, {slice(Arch::x86_64, testing::signedWith(entitlements, requirements)),
                                               slice(Arch::arm64, testing::signedWith(entitlements, requirements))});
    tweak(layout);
    return testing::buildUniversalMachO(layout);
  };
  // Clears the regular blobs first, leaving the raw one as the sole candidate for its slot.
  // Otherwise a good copy of the entitlements could hide the damage. Callers append further blobs
  // afterwards, since this assignment replaces the list.
  auto onlyRaw = [](SignatureLayout& s, std::uint32_t type, std::string bytes) {
    s.xmlEntitlements.reset();
    s.derEntitlements.reset();
    s.requirements.reset();
    s.extraBlobs = {{type, bytes}};
  };
  // A blob starts with a four-byte magic and a four-byte length, and the length counts those eight
  // bytes. Lengths of 4, 7 and 0 are therefore impossible; 7 is the boundary value. Subtracting
  // the header from them unchecked would wrap around.
  auto shortBlobs = [&](SignatureLayout& s) {
    onlyRaw(s, 5, testing::be32(0xFADE7171) + testing::be32(4));
    s.extraBlobs.push_back({7, testing::be32(0xFADE7172) + testing::be32(7)});
    s.extraBlobs.push_back({2, testing::be32(0xFADE0C01) + testing::be32(0)});
  };
  // The lengths claim far more than is stored: the second blob holds nine bytes and claims
  // 0x10000. Trusting the length would read past the signature.
  auto longBlobs = [&](SignatureLayout& s) {
    onlyRaw(s, 5, testing::be32(0xFADE7171) + testing::be32(0x7FFFFFFF) + "<plist>");
    s.extraBlobs.push_back({7, testing::be32(0xFADE7172) + testing::be32(0x10000) + "\x70"});
    s.extraBlobs.push_back({2, testing::be32(0xFADE0C01) + testing::be32(0x10000) + testing::be32(0)});
  };
  // The XML and DER payloads are good but carry each other's magic, so the mismatch between slot
  // and magic is what has to be noticed.
  auto wrongMagics = [&](SignatureLayout& s) {
    onlyRaw(s, 5, testing::blob(0xFADE7172, testing::entitlementsXml(entitlements)));
    s.extraBlobs.push_back({7, testing::blob(0xFADE7171, testing::entitlementsDer(entitlements))});
    s.extraBlobs.push_back({2, testing::blob(0xFADE0C02, "xxxx")});
  };
  // A reader that recursed once per level without a limit could exhaust the stack here. The
  // entitlements are removed so that the requirement is what gets tested.
  auto deepRequirement = [&](SignatureLayout& s) {
    s.requirements = testing::designatedRequirementSet(req::nestedNot(20000));
    s.xmlEntitlements.reset();
    s.derEntitlements.reset();
  };

  // Several values sit on arithmetic edges. A superblob count of 0x20000000 times 8 bytes per
  // index entry is 2^32, which becomes 0 in 32 bits and would pass a careless size check. The
  // universal header is cut at 20 bytes, inside its first table entry, which runs from byte 8 to
  // 28.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"zero-sized load command", thin([](SliceLayout& s) { s.zeroSizedLoadCommand = true; })},
      {"huge load-command count", thin([](SliceLayout& s) { s.commandCountOverride = 0xFFFFFFFF; })},
      {"signature past the end", thin([](SliceLayout& s) { s.signatureSizeOverride = 0x7FFFFFFF; })},
      {"signature offset past the end", thin([](SliceLayout& s) { s.signatureOffsetOverride = 0xFFFFFFF0; })},
      {"signature too small for its header", thin([](SliceLayout& s) { s.signatureSizeOverride = 8; })},
      {"superblob with an absurd count", signature([](SignatureLayout& s) { s.countOverride = 0x20000000; })},
      {"superblob count just past its length", signature([](SignatureLayout& s) { s.countOverride = 500; })},
      {"superblob longer than the signature", signature([](SignatureLayout& s) { s.lengthOverride = 0x00FFFFFF; })},
      {"superblob length below its header", signature([](SignatureLayout& s) { s.lengthOverride = 4; })},
      {"index offset inside the index", signature([](SignatureLayout& s) {
         // The pairs are slot type and offset. The superblob header takes 12 bytes and four index
         // entries take 32, so blobs can start at 44 at the earliest; 12 and 4 point back into the
         // header and index.
         s.indexOverride = {{{0, 12}, {5, 4}, {7, 4}, {2, 4}}};
       })},
      {"index offset past the end", signature([](SignatureLayout& s) {
         // The first entry, at 44, is just past the index and so acceptable. The others lie beyond
         // the end, and 0xFFFFFFF0 plus a length of 16 would wrap to 0 in 32-bit arithmetic.
         s.indexOverride = {{{0, 44}, {5, 0xFFFFFFF0}, {7, 0x7FFFFFFF}, {2, 0x80000000}}};
       })},
      {"blobs shorter than their header", signature(shortBlobs)},
      {"blobs longer than the signature", signature(longBlobs)},
      {"blobs with the wrong magic", signature(wrongMagics)},
      {"requirement nested 20,000 deep", signature(deepRequirement)},
      {"universal header with an absurd count", fat([](UniversalLayout& s) { s.archCountOverride = 0x7FFFFFFF; })},
      {"universal 64-bit header with an absurd count", fat([](UniversalLayout& s) {
         s.fat64 = true;
         s.archCountOverride = 0x7FFFFFFF;
       })},
      {"universal slices past the end", fat([](UniversalLayout& s) { s.sliceSizeSlack = 0x10000000; })},
      {"universal header cut short", fat([](UniversalLayout&) {}).substr(0, 20)},
  };
  // Not damage: so many architectures read as another format (a Java class file starts with the same
  // magic), and the deep requirement's signature has no entitlements to be damaged.
  const std::string notMachO = "universal header with an absurd count";
  const std::string noEntitlements = "requirement nested 20,000 deep";
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Executable exe(bytes);
    std::vector<std::uint8_t> buffer = testing::toBytes(bytes);
    MemoryByteSource memory(buffer);
    // The branch is picked by the case's name, so renaming a case above without its constant would
    // send it through the general checks.
    if (name == notMachO) {
      EXPECT_TRUE(readEntitlements(exe.path).empty());
      EXPECT_EQ(readRequirementsText(memory), "");
      continue;
    }
    if (name == noEntitlements) {
      EXPECT_TRUE(readEntitlements(exe.path).empty());
      EXPECT_THROW(readRequirementsText(memory), FormatError);
      continue;
    }
    // The message names the file by its folder and file name, not by the full path. The reason
    // after the colon is left open, as it differs between cases.
    const std::string damaged = "The code signature of \"" + exe.path.parent_path().filename().string() + "/" +
                                exe.path.filename().string() + "\" cannot be read: ";
    EXPECT_THAT([&] { readEntitlements(exe.path); }, ThrowsMessage<FormatError>(StartsWith(damaged)));
    EXPECT_THAT([&] { readRequirementsText(exe.path); }, ThrowsMessage<FormatError>(StartsWith(damaged)));
    // The in-memory source is given no path, so here the type of the error is checked and not its
    // text.
    EXPECT_THROW(readEntitlements(memory), FormatError);
    EXPECT_THROW(readRequirementsText(memory), FormatError);
  }
}

// Every prefix of a good signed file is read without a crash: nothing where it is too short to be
// Mach-O, a FormatError where it is cut inside.
TEST(CodeSignature, EveryTruncationIsHandled) {
  const SliceLayout signedSlice =
      slice(Arch::arm64, testing::signedWith(sampleEntitlements(), testing::designatedRequirementSet(req::always())));
  for (const std::string& bytes :
       {testing::buildThinMachO(signedSlice), testing::buildUniversalMachO(universal(false, {signedSlice}))}) {
    // A step of 7 keeps the test quick and, being odd, lets the cuts fall at every remainder of 4
    // and 8 instead of on field boundaries alone. The full size is left out, since the whole file
    // does have entitlements.
    for (std::size_t size = 0; size < bytes.size(); size += 7) {
      std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
      MemoryByteSource memory(prefix);
      // Too short to be Mach-O at all, or cut inside it: nothing, or damage.
      try {
        // A partial result would fail this check, and an exception of another type would escape
        // the catch and fail the test.
        EXPECT_TRUE(readEntitlements(memory).empty()) << size;
      } catch (const FormatError&) {
      }
      try {
        EXPECT_EQ(readRequirementsText(memory), "") << size;
      } catch (const FormatError&) {
      }
    }
  }
}

}  // namespace
}  // namespace feedsmith
