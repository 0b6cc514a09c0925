// Universal and thin Mach-O headers and the load-command walk; see macho.h.
#include "formats/signature/macho.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "util/errors.h"

namespace feedsmith {

namespace {

// Finds where a Mach-O file keeps its embedded code signature, reading only headers, the
// architecture table and load commands. readMachOSlices reduces a thin or universal file to a list
// of slices, orderSlicesForSignature ranks them, and locateCodeSignature tries findCodeSignature
// on each in turn until one yields a range. Ranges passed between these steps count from the start
// of the file, not of the slice. A file of another format or without a signature gives nothing,
// while inconsistent sizes and offsets throw FormatError.
constexpr std::uint32_t kFatMagic32 = 0xCAFEBABE;
constexpr std::uint32_t kFatMagic64 = 0xCAFEBABF;
constexpr std::uint32_t kLoadCommandCodeSignature = 0x1D;
// dyld's "required" flag; it does not change what a command is.
constexpr std::uint32_t kLoadCommandRequiredFlag = 0x80000000;
constexpr std::int32_t kCpuSubtypeArm64All = 0;
constexpr std::int32_t kCpuSubtypeArm64e = 2;

// Java class files share the universal magic; their version sits where the
// architecture count would, so a count above this means "not Mach-O".
constexpr std::uint32_t kMaxFatArchCount = 30;
// Real load-command areas are a few kilobytes; anything near this is hostile.
constexpr std::uint32_t kMaxLoadCommandBytes = 4 * 1024 * 1024;

// Word size and byte order together decide how the rest of a thin image is read: header length,
// command alignment and each integer.
struct ThinFormat {
  bool is64 = false;
  bool bigEndian = false;
  std::uint32_t headerSize() const { return is64 ? 32 : 28; }
  std::uint32_t commandAlignment() const { return is64 ? 8 : 4; }
};

// The thin format named by the first four bytes as they sit on disk.
std::optional<ThinFormat> thinFormat(Bytes magic) {
  // The patterns are compared as raw bytes, so one match settles both word size and byte order: a
  // little-endian file holds the magic reversed.
  static constexpr std::array<std::uint8_t, 4> le64 = {0xcf, 0xfa, 0xed, 0xfe}, le32 = {0xce, 0xfa, 0xed, 0xfe},
                                               be64 = {0xfe, 0xed, 0xfa, 0xcf}, be32 = {0xfe, 0xed, 0xfa, 0xce};
  // Four bytes are read from `magic` whatever its length, so callers check the size before they
  // fetch it.
  auto is = [&](const std::array<std::uint8_t, 4>& m) { return std::equal(m.begin(), m.end(), magic.begin()); };
  if (is(le64)) return ThinFormat{true, false};
  if (is(le32)) return ThinFormat{false, false};
  if (is(be64)) return ThinFormat{true, true};
  if (is(be32)) return ThinFormat{false, true};
  return std::nullopt;
}

// For thin images only; the universal header is big-endian whatever its slices are, so
// readFatSlices reads it directly.
std::uint32_t readU32(ByteReader& r, const ThinFormat& format) { return format.bigEndian ? r.u32be() : r.u32le(); }

std::vector<MachOSlice> readFatSlices(const ByteSource& file, bool fat64) {
  // readMachOSlices may have seen only the four magic bytes, and the count needs four more.
  if (file.size() < 8) throw FormatError("universal header is truncated");
  std::vector<std::uint8_t> head = file.read(4, 4);
  std::uint32_t count = loadBE32(head.data());
  if (count == 0) throw FormatError("universal file has no architectures");
  if (count > kMaxFatArchCount) throw FormatError("universal file claims too many architectures");

  // An entry is five 32-bit fields, or in the 64-bit form two 32-bit fields, two 64-bit ones and
  // eight more bytes.
  const std::uint64_t entrySize = fat64 ? 32 : 20;
  // The product is 64-bit and the count at most 30, so this cannot overflow; two 32-bit entries
  // end at 8 + 2 * 20 = 48.
  const std::uint64_t tableEnd = 8 + count * entrySize;
  if (tableEnd > file.size()) throw FormatError("universal header is truncated");
  std::vector<std::uint8_t> table = file.read(8, count * entrySize);

  ByteReader r(table);
  std::vector<MachOSlice> slices;
  for (std::uint32_t i = 0; i < count; ++i) {
    MachOSlice slice;
    slice.cpuType = static_cast<std::int32_t>(r.u32be());
    slice.cpuSubtype = static_cast<std::int32_t>(r.u32be());
    if (fat64) {
      slice.range.offset = r.u64be();
      slice.range.size = r.u64be();
      r.skip(8);  // alignment, reserved
    } else {
      slice.range.offset = r.u32be();
      slice.range.size = r.u32be();
      r.skip(4);  // alignment
    }
    if (slice.range.size == 0) throw FormatError("universal file has an empty slice");
    if (slice.range.offset < tableEnd) throw FormatError("universal slice overlaps the header");
    // A 64-bit offset and size could wrap when added, hence checkedAdd. Once the sum is known to
    // fit the file, the plain additions in the overlap test cannot wrap either.
    if (checkedAdd(slice.range.offset, slice.range.size, "slice range") > file.size())
      throw FormatError("universal slice runs past the end of the file");
    for (const MachOSlice& other : slices) {
      // Slices may touch: one at 4096 of size 100 and one at 4196 are apart. Each new slice is
      // compared with all earlier ones, so the table need not be sorted, and the cap on the count
      // keeps this cheap.
      bool apart = slice.range.offset >= other.range.offset + other.range.size ||
                   other.range.offset >= slice.range.offset + slice.range.size;
      if (!apart) throw FormatError("universal slices overlap");
    }
    slices.push_back(slice);
  }
  return slices;
}

}  // namespace

std::optional<std::vector<MachOSlice>> readMachOSlices(const ByteSource& file) {
  if (file.size() < 4) return std::nullopt;
  std::vector<std::uint8_t> magic = file.read(0, 4);
  if (std::optional<ThinFormat> format = thinFormat(magic)) {
    if (file.size() < format->headerSize()) throw FormatError("Mach-O header is truncated");
    // The CPU type and subtype follow the magic in both word sizes, and the header check above
    // guarantees these eight bytes exist.
    std::vector<std::uint8_t> header = file.read(4, 8);
    ByteReader r(header);
    MachOSlice slice;
    slice.cpuType = static_cast<std::int32_t>(readU32(r, *format));
    slice.cpuSubtype = static_cast<std::int32_t>(readU32(r, *format));
    // A thin file becomes one slice covering everything, so findCodeSignature needs no separate
    // case for it.
    slice.range = {0, file.size()};
    return std::vector<MachOSlice>{slice};
  }
  std::uint32_t word = loadBE32(magic.data());
  if (word == kFatMagic32) {
    // A Java class file keeps its version (45 and up) where the count would be.
    if (file.size() >= 8 && loadBE32(file.read(4, 4).data()) > kMaxFatArchCount) return std::nullopt;
    return readFatSlices(file, false);
  }
  // The class-file exception applies only to the 32-bit magic; here a count above the limit is an
  // error from readFatSlices.
  if (word == kFatMagic64) return readFatSlices(file, true);
  return std::nullopt;
}

std::optional<FileRange> findCodeSignature(const ByteSource& file, const MachOSlice& slice) {
  // This can be called with any slice, so it does not rely on readFatSlices having checked the
  // range.
  if (checkedAdd(slice.range.offset, slice.range.size, "slice range") > file.size())
    throw FormatError("slice runs past the end of the file");
  if (slice.range.size < 4) throw FormatError("Mach-O slice is truncated");
  std::optional<ThinFormat> format = thinFormat(file.read(slice.range.offset, 4));
  if (!format) throw FormatError("slice is not a Mach-O image");
  if (slice.range.size < format->headerSize()) throw FormatError("Mach-O header is truncated");

  std::vector<std::uint8_t> header = file.read(slice.range.offset, format->headerSize());
  ByteReader h(header);
  // Skips the magic, CPU type, CPU subtype and file type to reach the command count and total
  // size.
  h.skip(16);
  const std::uint32_t commandCount = readU32(h, *format);
  const std::uint32_t commandBytes = readU32(h, *format);
  if (commandBytes > kMaxLoadCommandBytes) throw FormatError("Mach-O load commands are implausibly large");
  if (std::uint64_t(format->headerSize()) + commandBytes > slice.range.size)
    throw FormatError("Mach-O load commands run past the end of the image");
  // Each command takes at least 8 bytes, so a larger count cannot be honest.
  if (commandCount > commandBytes / 8) throw FormatError("Mach-O load-command count exceeds their size");

  std::vector<std::uint8_t> commands = file.read(slice.range.offset + format->headerSize(), commandBytes);
  ByteReader r(commands);
  std::optional<FileRange> signature;
  for (std::uint32_t i = 0; i < commandCount; ++i) {
    // Kept because both the bounds check and the step to the next command count from the command's
    // first byte.
    const std::size_t start = r.position();
    const std::uint32_t cmd = readU32(r, *format) & ~kLoadCommandRequiredFlag;
    const std::uint32_t cmdSize = readU32(r, *format);
    // A zero size would never advance; a misaligned one means we lost our place.
    if (cmdSize < 8) throw FormatError("Mach-O load command is smaller than its header");
    if (cmdSize % format->commandAlignment() != 0) throw FormatError("Mach-O load command is misaligned");
    if (cmdSize > commands.size() - start) throw FormatError("Mach-O load command runs past the load commands");
    // The first such command wins. The walk still goes on to the last command, so damage after it
    // is reported too.
    if (cmd == kLoadCommandCodeSignature && !signature) {
      if (cmdSize != 16) throw FormatError("LC_CODE_SIGNATURE has the wrong size");
      // Held in 64 bits so that the sum of two 32-bit values cannot wrap past the check below.
      const std::uint64_t dataOffset = readU32(r, *format);
      const std::uint64_t dataSize = readU32(r, *format);
      if (dataOffset + dataSize > slice.range.size) throw FormatError("code signature runs past the end of the image");
      // The command's offset counts from the slice's start: 5000 in a slice at 16384 becomes 21384
      // in the file.
      signature = FileRange{slice.range.offset + dataOffset, dataSize};
    }
    // Steps by the declared size, not by what was read, since most commands are read only as far
    // as their first eight bytes.
    r.seek(start + cmdSize);
  }
  return signature;
}

std::vector<MachOSlice> orderSlicesForSignature(std::vector<MachOSlice> slices) {
  auto rank = [](const MachOSlice& s) {
    // The top byte carries capability flags, not the subtype: 0x80000002 still ranks as arm64e.
    const std::int32_t subtype = s.cpuSubtype & 0x00FFFFFF;
    if (s.cpuType == kCpuTypeArm64 && subtype == kCpuSubtypeArm64All) return 0;
    if (s.cpuType == kCpuTypeArm64 && subtype == kCpuSubtypeArm64e) return 1;
    // The mask drops the ABI bits, so 0x0100000C and 0x0200000C both reduce to 12, the plain ARM
    // type.
    if ((s.cpuType & 0x00FFFFFF) == kCpuTypeArm) return 2;  // armv7*, other arm64 subtypes, arm64_32
    return 3;
  };
  // A stable sort keeps slices of equal rank in file order, so the choice among them is
  // predictable.
  std::stable_sort(slices.begin(), slices.end(),
                   [&](const MachOSlice& a, const MachOSlice& b) { return rank(a) < rank(b); });
  return slices;
}

std::optional<FileRange> locateCodeSignature(const ByteSource& file) {
  std::optional<std::vector<MachOSlice>> slices = readMachOSlices(file);
  if (!slices) return std::nullopt;
  // An unsigned slice lets the search go on to the next; a damaged one throws and ends it.
  for (const MachOSlice& slice : orderSlicesForSignature(std::move(*slices))) {
    if (std::optional<FileRange> signature = findCodeSignature(file, slice)) return signature;
  }
  return std::nullopt;
}

}  // namespace feedsmith
