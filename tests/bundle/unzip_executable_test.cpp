// A main executable unpacked without all its bytes: the signature readers must find in the sparse
// file exactly what they find in the whole executable, through stored and deflated entries, thin
// and universal files, and the layouts that make us copy the whole entry after all.
#include "bundle/unzip_executable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "fixtures/macho_builder.h"
#include "fixtures/plist_builder.h"
#include "fixtures/profile_builder.h"
#include "fixtures/test_dir.h"
#include "fixtures/zip_writer.h"
#include "formats/signature/code_signature.h"
#include "formats/signature/signer_certificate.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

namespace fs = std::filesystem;
using testing::Arch;

constexpr std::size_t kCodeBytes = 8 << 20;  // far past the first range read, so the signature must be found

testing::SliceLayout signedSlice(Arch arch, const std::string& identifier, const std::string& signer) {
  testing::SliceLayout slice;
  slice.arch = arch;
  slice.codeBytes = kCodeBytes;
  PlistDictionary entitlements = testing::plistDict(
      {{"application-identifier", PlistValue{"AB12CD34EF." + identifier}}, {"get-task-allow", PlistValue{false}}});
  slice.signature = testing::signedWith(
      entitlements, testing::designatedRequirementSet(testing::distributionRequirement(identifier, signer)));
  slice.signature->identifier = identifier;
  slice.signature->cms = testing::codeSigningCms("Example Co.,Ltd", signer);
  return slice;
}

struct Read {
  std::string entitlements;  // as XML, to compare
  std::string requirements;
  std::optional<std::string> organization;
};

Read readAll(const ByteSource& executable) {
  std::optional<CertificateSubject> subject = readSignerSubject(executable);
  return {testing::encodePlist(readEntitlements(executable), testing::PlistFormat::xml),
          readRequirementsText(executable), subject ? subject->organization : std::nullopt};
}

TEST(UnpackExecutable, KeepsWhatTheSignatureReadersReadInEveryLayout) {
  testing::UniversalLayout universal;
  universal.slices = {signedSlice(Arch::x86_64, "com.example.intel", "iPhone Distribution: Intel Slice"),
                      signedSlice(Arch::arm64, "com.example.arm", "iPhone Distribution: Arm Slice")};
  // The preferred arm64 slice comes later in the file and is unsigned: the readers go back to the first.
  testing::UniversalLayout backwards;
  backwards.slices = {signedSlice(Arch::x86_64, "com.example.intel", "iPhone Distribution: Intel Slice"),
                      signedSlice(Arch::arm64, "com.example.arm", "unused")};
  backwards.slices[1].signature.reset();
  backwards.slices[0].signature->trailingBytes = 256 << 10;  // its superblob lies well behind the arm64 header

  struct Case {
    const char* what;
    std::string executable;
    bool sparseWhenDeflated;  // false: a deflated entry is copied whole (stored ones never need to be)
  };
  const Case cases[] = {
      {"thin", testing::buildThinMachO(signedSlice(Arch::arm64, "com.example.app", "iPhone Distribution: Jane Doe")),
       true},
      {"universal", testing::buildUniversalMachO(universal), true},
      {"universal whose signed slice lies behind the preferred one", testing::buildUniversalMachO(backwards), true},
      {"not Mach-O", std::string(kCodeBytes, 'x'), true},
  };
  for (const Case& c : cases) {
    for (bool deflate : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (deflate ? ", deflated" : ", stored"));
      testing::TestDir dir;
      testing::ZipEntry entry("Payload/App.app/App", c.executable);
      entry.deflate = deflate;
      testing::writeZip(dir / "in.ipa", {entry});
      {
        ZipArchive archive(dir / "in.ipa");
        FileDescriptor out(::open((dir / "App").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(out);
        unpackExecutable(archive, entry.name, out.get());
      }

      MemoryByteSource whole(Bytes(reinterpret_cast<const std::uint8_t*>(c.executable.data()), c.executable.size()));
      FileByteSource unpacked(dir / "App");
      EXPECT_EQ(unpacked.size(), c.executable.size());
      Read expected = readAll(whole), got = readAll(unpacked);
      EXPECT_EQ(got.entitlements, expected.entitlements);
      EXPECT_EQ(got.requirements, expected.requirements);
      EXPECT_EQ(got.organization, expected.organization);
      if (std::string_view(c.what) != "not Mach-O") {
        EXPECT_FALSE(expected.requirements.empty());
        EXPECT_TRUE(expected.organization);
      }

      struct stat st {};
      ASSERT_EQ(::stat((dir / "App").c_str(), &st), 0);
      const auto allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
      if (!deflate || c.sparseWhenDeflated)
        EXPECT_LT(allocated, c.executable.size() / 4) << "the code between the headers and the signature was written";
      else EXPECT_TRUE(testing::readFile(dir / "App") == c.executable) << "not copied whole";
    }
  }
}

TEST(UnpackExecutable, KeepsTheEntryChecks) {
  // Its signature close behind its load commands, so the one pass reads to the end and checks the checksum.
  testing::SliceLayout near = signedSlice(Arch::arm64, "com.example.app", "iPhone Distribution: Jane Doe");
  near.codeBytes = 64 << 10;
  const std::string executable = testing::buildThinMachO(near);
  struct Case {
    const char* what;
    std::function<void(testing::ZipEntry&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"deflated, checksum damaged", [](testing::ZipEntry& e) { e.damageCrc = true; }, "checksum does not match"},
      {"stored, larger than declared",
       [](testing::ZipEntry& e) {
         e.deflate = false;
         e.declaredSize = 4;
       },
       "inflates past its declared size"},
      {"stored, shorter than declared",
       [&](testing::ZipEntry& e) {
         e.deflate = false;
         e.declaredSize = static_cast<std::uint32_t>(executable.size() + 1);
       },
       "shorter than its declared size"},
      {"encrypted", [](testing::ZipEntry& e) { e.encrypted = true; }, "is encrypted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestDir dir;
    testing::ZipEntry entry("Payload/App.app/App", executable);
    c.damage(entry);
    testing::writeZip(dir / "in.ipa", {entry});
    ZipArchive archive(dir / "in.ipa");
    FileDescriptor out(::open((dir / "App").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    try {
      unpackExecutable(archive, entry.name, out.get());
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Inflating stops once no reader waits for more: bytes past the last wanted
// range are never inflated, so their checksum cannot be (and is not) checked.
// A signature close behind the load commands is streamed to, so its entry's
// end is reached and checked; one far behind is decoded from the entry's end.
TEST(UnpackExecutable, InflatesOnlyAsFarAsTheReadersRead) {
  testing::SliceLayout near = signedSlice(Arch::arm64, "com.example.app", "iPhone Distribution: Jane Doe");
  near.codeBytes = 64 << 10;
  struct Case {
    const char* what;
    std::string executable;
    bool checked;
  };
  const Case cases[] = {
      {"not Mach-O", std::string(kCodeBytes, 'x'), false},
      {"signature far behind",
       testing::buildThinMachO(signedSlice(Arch::arm64, "com.example.app", "iPhone Distribution: Jane Doe")), false},
      {"signature near", testing::buildThinMachO(near), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& executable = c.executable;
    testing::TestDir dir;
    testing::ZipEntry entry("Payload/App.app/App", executable);
    entry.damageCrc = true;
    testing::writeZip(dir / "in.ipa", {entry});
    ZipArchive archive(dir / "in.ipa");
    FileDescriptor out(::open((dir / "App").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!c.checked) {
      unpackExecutable(archive, entry.name, out.get());
      EXPECT_EQ(FileByteSource(dir / "App").size(), executable.size());
    } else {
      EXPECT_THROW(unpackExecutable(archive, entry.name, out.get()), ArchiveError);
    }
  }
}

// Code that deflate cannot shrink to nothing puts the signature megabytes of
// compressed data behind the load commands, so it is decoded from the entry's
// end without the window before; where the signature's bytes copy from further
// back than the first decode reaches (the signature repeated over the code
// before it, each copy a copy of the last), the decode reaches back past the
// first of them; where that is more than the decode may produce, the entry is
// streamed to the signature after all (and its checksum then checked).
TEST(UnpackExecutable, ReadsAFarSignatureFromTheEntrysEndAlone) {
  struct Case {
    const char* what;
    std::size_t codeBytes, repeatedBytes;  // the signature's bytes repeated over the last of the code
    bool fromTheEnd;                       // else streamed: the checksum is left intact, as it is then checked
  };
  const Case cases[] = {{"code", 12 << 20, 0, true},
                        {"signature repeated before itself", 16 << 20, 8 << 20, true},
                        {"signature repeated over more than a tail may hold", 72 << 20, 64 << 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SliceLayout slice = signedSlice(Arch::arm64, "com.example.app", "iPhone Distribution: Jane Doe");
    slice.codeBytes = c.codeBytes;
    std::string executable = testing::buildThinMachO(slice);
    const std::size_t code = executable.find(std::string(64, '\xcc'));
    ASSERT_NE(code, std::string::npos);
    std::uint64_t state = 1;
    for (std::size_t i = code; i < code + c.codeBytes; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      executable[i] = static_cast<char>((state >> 59) + 'A');  // 32 letters: real code's ratio, about 1.6:1
    }
    const std::string signature = executable.substr(code + c.codeBytes);
    for (std::size_t i = code + c.codeBytes - c.repeatedBytes; i < code + c.codeBytes; i += signature.size())
      executable.replace(i, std::min(signature.size(), code + c.codeBytes - i), signature, 0,
                         std::min(signature.size(), code + c.codeBytes - i));

    testing::TestDir dir;
    testing::ZipEntry entry("Payload/App.app/App", executable);
    entry.damageCrc = c.fromTheEnd;  // never inflated whole, so never checked
    testing::writeZip(dir / "in.ipa", {entry});
    {
      ZipArchive archive(dir / "in.ipa");
      FileDescriptor out(::open((dir / "App").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      ASSERT_TRUE(out);
      unpackExecutable(archive, entry.name, out.get());
    }
    MemoryByteSource whole(Bytes(reinterpret_cast<const std::uint8_t*>(executable.data()), executable.size()));
    Read expected = readAll(whole), got = readAll(FileByteSource(dir / "App"));
    EXPECT_EQ(got.entitlements, expected.entitlements);
    EXPECT_EQ(got.requirements, expected.requirements);
    EXPECT_EQ(got.organization, expected.organization);
    EXPECT_TRUE(expected.organization);
  }
}

}  // namespace
}  // namespace feedsmith
