// Mach-O files: thin images, universal (fat) files, and where the code signature sits.
//
// We read an executable only to find its embedded signature. The file is read
// through a ByteSource in exact ranges (fat header, thin header, load commands),
// never whole. "Not Mach-O" is an empty optional; a Mach-O file whose headers
// are damaged is a FormatError. Every count and offset taken from the file is
// checked before use: slice ranges, load-command sizes, the signature's range.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "util/byte_source.h"

namespace feedsmith {

// A byte range of a file, from the start of the file.
struct FileRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// One thin image: the whole file for a thin Mach-O, one architecture of a universal file.
struct MachOSlice {
  std::int32_t cpuType = 0;
  std::int32_t cpuSubtype = 0;
  FileRange range;
};

inline constexpr std::int32_t kCpuTypeArm = 12;
inline constexpr std::int32_t kCpuTypeArm64 = 0x0100000C;
inline constexpr std::int32_t kCpuTypeX86_64 = 0x01000007;

// The thin images of the file. Nothing when it is not Mach-O.
std::optional<std::vector<MachOSlice>> readMachOSlices(const ByteSource& file);

// The slice's embedded signature (LC_CODE_SIGNATURE's range, made absolute),
// or nothing when the slice is unsigned. Several LC_CODE_SIGNATURE: the first.
std::optional<FileRange> findCodeSignature(const ByteSource& file, const MachOSlice& slice);

// The order in which slices are tried for a signature: arm64, arm64e, any other
// arm slice, then the rest; file order within each group.
std::vector<MachOSlice> orderSlicesForSignature(std::vector<MachOSlice> slices);

// The signature of the first signed slice in that order. Nothing when the file
// is not Mach-O or no slice is signed.
std::optional<FileRange> locateCodeSignature(const ByteSource& file);

}  // namespace feedsmith
