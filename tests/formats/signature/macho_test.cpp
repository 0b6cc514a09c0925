// Mach-O slices, the load-command walk and the choice of slice, on built executables.
#include "formats/signature/macho.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/macho_builder.h"
#include "fixtures/test_dir.h"
#include "formats/signature/embedded_signature.h"

namespace feedsmith {
namespace {

using testing::Arch;
using testing::SignatureLayout;
using testing::SliceLayout;
using testing::UniversalLayout;

// Builds thin and universal executables and checks how slices are listed, how a slice's signature
// is found and which slice is preferred. readMachOSlices gives the ranges, findCodeSignature looks
// inside one of them, and locateCodeSignature is the single call that goes from a file to its
// signature. Results are checked against the built bytes, mostly by looking for the superblob
// magic at the returned offset. Files of another format give no value, while damaged Mach-O files
// throw FormatError.
SliceLayout signedSlice(Arch arch, const std::string& identifier = "com.example.app") {
  SliceLayout slice;
  slice.arch = arch;
  slice.signature = SignatureLayout{};
  slice.signature->identifier = identifier;
  return slice;
}

// Leaves the signature unset, so the built slice has none to find.
SliceLayout unsignedSlice(Arch arch) {
  SliceLayout slice;
  slice.arch = arch;
  return slice;
}

UniversalLayout universal(bool fat64, std::vector<SliceLayout> slices) {
  UniversalLayout layout;
  layout.fat64 = fat64;
  layout.slices = std::move(slices);
  return layout;
}

// Reads big-endian whatever the slice's own byte order, because signature structures are stored
// that way. It does no bounds check: four bytes must exist at the offset.
std::uint32_t magicAt(const std::string& bytes, std::uint64_t offset) {
  return loadBE32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

TEST(MachO, FindsTheSignatureOfEveryLayout) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> cpuTypes;
  };
  UniversalLayout fat32 = universal(false, {signedSlice(Arch::x86_64), signedSlice(Arch::arm64)});
  UniversalLayout fat64 =
      universal(true, {signedSlice(Arch::armv7), signedSlice(Arch::arm64e), signedSlice(Arch::arm64)});
  fat64.alignLog2 = 12;
  // The last case expects the arm64 CPU type twice because arm64e shares it and differs in its
  // subtype. The big-endian cases make sure that header fields are read in the slice's own byte
  // order.
  const std::vector<Case> cases = {
      {"thin arm64", testing::buildThinMachO(signedSlice(Arch::arm64)), {kCpuTypeArm64}},
      {"thin x86_64", testing::buildThinMachO(signedSlice(Arch::x86_64)), {kCpuTypeX86_64}},
      {"thin armv7 (32-bit)", testing::buildThinMachO(signedSlice(Arch::armv7)), {kCpuTypeArm}},
      {"thin i386 (32-bit)", testing::buildThinMachO(signedSlice(Arch::i386)), {7}},
      {"thin big-endian 32-bit", testing::buildThinMachO(signedSlice(Arch::ppc)), {18}},
      {"thin big-endian 64-bit", testing::buildThinMachO(signedSlice(Arch::ppc64)), {0x01000012}},
      {"universal, 32-bit table", testing::buildUniversalMachO(fat32), {kCpuTypeX86_64, kCpuTypeArm64}},
      {"universal, 64-bit table", testing::buildUniversalMachO(fat64), {kCpuTypeArm, kCpuTypeArm64, kCpuTypeArm64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource file(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    std::optional<std::vector<MachOSlice>> slices = readMachOSlices(file);
    ASSERT_TRUE(slices.has_value());
    // Must be an ASSERT, because the loop below indexes the expected types by slice number.
    ASSERT_EQ(slices->size(), c.cpuTypes.size());
    for (std::size_t i = 0; i < slices->size(); ++i) {
      const MachOSlice& slice = (*slices)[i];
      EXPECT_EQ(slice.cpuType, c.cpuTypes[i]);
      std::optional<FileRange> signature = findCodeSignature(file, slice);
      ASSERT_TRUE(signature.has_value());
      // Offsets inside a slice count from the slice, so the range must land on the superblob.
      EXPECT_GE(signature->offset, slice.range.offset);
      EXPECT_EQ(magicAt(c.bytes, signature->offset), kMagicEmbeddedSignature);
      // The signature is the last thing in these slices, so its end must meet the slice's end
      // exactly. A wrong size or a wrong base offset breaks the equality.
      EXPECT_EQ(signature->offset + signature->size, slice.range.offset + slice.range.size);
    }
  }
}

TEST(MachO, OtherFilesAreNotMachO) {
  // Explicit lengths keep the NUL bytes in the binary samples. The three-byte case is one byte
  // short of a magic number. The Java sample would read as a universal file with 0x34, or 52,
  // architectures, too many to be taken for one.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"three bytes", std::string("\xcf\xfa\xed", 3)},
      {"text", "#!/bin/sh\necho hello\n"},
      {"ELF", std::string("\x7f"
                          "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                          16)},
      {"Java class file", std::string("\xca\xfe\xba\xbe\x00\x00\x00\x34\x00\x10", 10)},
      {"universal magic with an absurd count", std::string("\xca\xfe\xba\xbe\xff\xff\xff\xff", 8)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    MemoryByteSource file(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // No value means another format, which callers can pass over quietly; an exception here would
    // also fail the test.
    EXPECT_FALSE(readMachOSlices(file).has_value());
    EXPECT_FALSE(locateCodeSignature(file).has_value());
  }
}

TEST(MachO, DamagedHeadersAreFormatErrors) {
  auto thin = [](auto tweak) {
    SliceLayout slice = signedSlice(Arch::arm64);
    tweak(slice);
    return testing::buildThinMachO(slice);
  };
  // The alignment is set before the tweak runs, so a case could still override it.
  auto fat = [](auto tweak) {
    UniversalLayout layout = universal(false, {signedSlice(Arch::x86_64), signedSlice(Arch::arm64)});
    layout.alignLog2 = 12;
    tweak(layout);
    return testing::buildUniversalMachO(layout);
  };
  const std::string validThin = thin([](SliceLayout&) {});
  // Two table entries that point at the same slice.
  std::string overlapping = fat([](UniversalLayout&) {});
  // The universal header is 8 bytes and a 32-bit table entry is 20, so the second entry starts at
  // 28. Copying the first entry over it makes both claim the same range, while each range is valid
  // by itself.
  overlapping.replace(8 + 20, 20, overlapping.substr(8, 20));

  // Most sizes miss a rule narrowly. A command size of 20 is not a multiple of 8; 24 is, but a
  // signature command is 16 bytes. Three table entries need 8 + 3 * 20 = 68 bytes and the file is
  // cut to 60. A slack of 1 puts the slices a single byte past the end.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"thin header cut short", validThin.substr(0, 20)},
      {"zero-sized load command", thin([](SliceLayout& s) { s.zeroSizedLoadCommand = true; })},
      {"load-command count larger than their bytes", thin([](SliceLayout& s) { s.commandCountOverride = 1000000; })},
      {"load commands past the image", thin([](SliceLayout& s) { s.commandBytesOverride = 0x00100000; })},
      {"load commands absurdly large", thin([](SliceLayout& s) { s.commandBytesOverride = 0xFFFFFFF0; })},
      {"load command cut by sizeofcmds", thin([](SliceLayout& s) { s.commandBytesOverride = 36; })},
      {"misaligned load command", thin([](SliceLayout& s) { s.signatureCommandSize = 20; })},
      {"LC_CODE_SIGNATURE of the wrong size", thin([](SliceLayout& s) { s.signatureCommandSize = 24; })},
      {"signature past the end", thin([](SliceLayout& s) { s.signatureSizeOverride = 0x10000; })},
      {"signature range overflowing 32 bits", thin([](SliceLayout& s) {
         // The sum 0xFFFFFF00 + 0x200 is 0x100000100, which 32-bit arithmetic would cut to 0x100,
         // an end that looks as if it were inside the file. The check has to add in 64 bits.
         s.signatureOffsetOverride = 0xFFFFFF00;
         s.signatureSizeOverride = 0x200;
       })},
      {"universal file with no architectures", fat([](UniversalLayout& s) { s.archCountOverride = 0; })},
      {"universal 64-bit table with an absurd count", fat([](UniversalLayout& s) {
         s.fat64 = true;
         s.archCountOverride = 0xFFFFFFFF;
       })},
      {"universal table longer than the file", fat([](UniversalLayout& s) { s.archCountOverride = 3; }).substr(0, 60)},
      {"universal slices past the end", fat([](UniversalLayout& s) { s.sliceSizeSlack = 1; })},
      {"overlapping universal slices", overlapping},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    MemoryByteSource file(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_THROW(locateCodeSignature(file), FormatError);
  }
}

TEST(MachO, PrefersArm64ThenArm64eThenArmThenTheRest) {
  // The offset serves as a label here: it shows where each slice stood before sorting.
  auto slice = [](std::int32_t type, std::int32_t subtype, std::uint64_t offset) {
    return MachOSlice{type, subtype, {offset, 1}};
  };
  // The subtype 0x80000002 is arm64e with a flag in its top bit. As a signed number it is
  // negative, so sorting by the raw value would put it ahead of plain arm64, whose subtype is 0.
  std::vector<MachOSlice> ordered = orderSlicesForSignature({
      slice(kCpuTypeX86_64, 3, 0),
      slice(kCpuTypeArm, 9, 1),
      slice(kCpuTypeArm64, static_cast<std::int32_t>(0x80000002), 2),
      slice(kCpuTypeArm64, 0, 3),
      slice(kCpuTypeArm, 11, 4),
  });
  std::vector<std::uint64_t> offsets;
  for (const MachOSlice& s : ordered) offsets.push_back(s.range.offset);
  // Plain arm64 comes first, then arm64e, then the two 32-bit ARM slices, then x86_64. Slices 1
  // and 4 have the same rank and keep their input order, so the sort must be stable.
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{3, 2, 1, 4, 0}));
}

// The byte source lives only for this call. The result is a plain offset and size, so it remains
// usable afterwards.
std::optional<FileRange> signatureOf(const std::string& bytes) {
  MemoryByteSource file(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return locateCodeSignature(file);
}

// Another format gives an empty list, so the callers' at(1) throws and fails the test instead of
// reading out of bounds.
std::vector<MachOSlice> slicesOf(const std::string& bytes) {
  MemoryByteSource file(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return readMachOSlices(file).value_or(std::vector<MachOSlice>{});
}

TEST(MachO, TakesThePreferredSignedSlice) {
  // arm64 is preferred even when it comes last.
  const std::string both =
      testing::buildUniversalMachO(universal(false, {signedSlice(Arch::x86_64), signedSlice(Arch::arm64)}));
  std::optional<FileRange> signature = signatureOf(both);
  ASSERT_TRUE(signature.has_value());
  // An offset beyond the start of the second slice places the signature in the arm64 one.
  EXPECT_GT(signature->offset, slicesOf(both).at(1).range.offset);

  // An unsigned preferred slice gives way to a signed one.
  const std::string mixed =
      testing::buildUniversalMachO(universal(false, {signedSlice(Arch::x86_64), unsignedSlice(Arch::arm64)}));
  signature = signatureOf(mixed);
  ASSERT_TRUE(signature.has_value());
  // An offset below the start of the second slice places it in the x86_64 one, although arm64
  // ranks higher.
  EXPECT_LT(signature->offset, slicesOf(mixed).at(1).range.offset);

  // With no signed slice to fall back on, the answer is no value, not an error.
  EXPECT_FALSE(signatureOf(testing::buildThinMachO(unsignedSlice(Arch::arm64))).has_value());
}

TEST(MachO, TakesTheFirstOfSeveralSignatureCommands) {
  SliceLayout twice = signedSlice(Arch::arm64);
  // A repeated command is not treated as damage, unlike the malformed ones above, and the range
  // found must still begin with the superblob magic.
  twice.secondSignatureCommand = true;
  const std::string bytes = testing::buildThinMachO(twice);
  std::optional<FileRange> signature = signatureOf(bytes);
  ASSERT_TRUE(signature.has_value());
  EXPECT_EQ(magicAt(bytes, signature->offset), kMagicEmbeddedSignature);
}

// A universal file whose arm64 slice starts past 4 GiB, as a sparse file: the
// reader must use 64-bit offsets and must not read what lies between.
TEST(MachO, ReadsASliceBeyondFourGibibytesOfAFileWithoutLoadingIt) {
  testing::TestDir dir;
  const std::string image = testing::buildThinMachO(signedSlice(Arch::arm64, "far.away"));
  // Nine times 512 MiB is 0x120000000. The cast comes before the shift because the product does
  // not fit in a 32-bit int.
  const std::uint64_t sliceOffset = (std::uint64_t(9) << 29);  // 4.5 GiB
  // A 64-bit table entry is written by hand, with the offset split into a high word of 1 and a low
  // word of 0x20000000. A reader that dropped the high word would look at 512 MiB, inside the
  // hole. The alignment exponent 14 means 16 KiB, which divides the offset.
  std::string header = testing::be32(0xCAFEBABF) + testing::be32(1) + testing::be32(kCpuTypeArm64) + testing::be32(0) +
                       testing::be32(sliceOffset >> 32) + testing::be32(static_cast<std::uint32_t>(sliceOffset)) +
                       testing::be32(0) + testing::be32(static_cast<std::uint32_t>(image.size())) + testing::be32(14) +
                       testing::be32(0);
  const auto path = dir / "huge";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Writing at a distant offset leaves a hole that takes up little or no disk space where sparse
  // files are supported. If the header fails to write, the image is not attempted.
  bool written =
      ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
      ::pwrite(fd, image.data(), image.size(), static_cast<off_t>(sliceOffset)) == static_cast<ssize_t>(image.size());
  ::close(fd);
  // The descriptor is already closed here, so skipping does not leak it. A file system limit says
  // nothing about the reader, hence a skip and not a failure.
  if (!written) GTEST_SKIP() << "this file system cannot hold a sparse file past 4 GiB";

  FileByteSource file(path);
  std::optional<FileRange> signature = locateCodeSignature(file);
  ASSERT_TRUE(signature.has_value());
  // Strictly greater, because the slice begins with its Mach-O header and the signature follows
  // later. It also shows that the offset counts from the start of the file.
  EXPECT_GT(signature->offset, sliceOffset);
  // Reads just four bytes at the far offset. The pointer into the returned buffer is used within
  // the same expression, while that temporary still exists.
  EXPECT_EQ(loadBE32(file.read(signature->offset, 4).data()), kMagicEmbeddedSignature);
}

}  // namespace
}  // namespace feedsmith
