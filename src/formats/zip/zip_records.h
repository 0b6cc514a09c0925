// The zip format's facts that more than one of its readers needs: the record
// signatures, the fixed part of a local header, the flags and the extra field
// that carries Zip64 sizes. The central directory, the entries and the
// stream's header follower read the same records, so they name them here once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace feedsmith::zip {

inline constexpr std::uint32_t kLocalHeader = 0x04034b50;
inline constexpr std::uint32_t kCentralHeader = 0x02014b50;
inline constexpr std::uint32_t kEndRecord = 0x06054b50;
inline constexpr std::uint32_t kZip64Locator = 0x07064b50;
inline constexpr std::uint32_t kZip64EndRecord = 0x06064b50;

// The fixed part, before the name and the extra field.
inline constexpr std::size_t kLocalHeaderSize = 30;

// General-purpose flags.
inline constexpr std::uint16_t kFlagEncrypted = 0x1;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x8;
inline constexpr std::uint16_t kFlagUtf8 = 0x800;

// The extra field's tag for Zip64 sizes and offsets.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Where a 32-bit field saturates and Zip64 takes over.
inline constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

}  // namespace feedsmith::zip
