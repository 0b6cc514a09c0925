// The embedded code signature: a superblob whose index points at typed blobs.
//
// Only the superblob's header and index are read first; a blob is read when it
// is asked for, so the code directories (most of a large signature) are never
// loaded. Every structure is big-endian. Offsets come from the file and are
// checked against the superblob's length before anything is read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/signature/macho.h"
#include "util/byte_source.h"

namespace feedsmith {

// Index types (slots) of the blobs we know.
inline constexpr std::uint32_t kSlotCodeDirectory = 0;
inline constexpr std::uint32_t kSlotRequirements = 2;
inline constexpr std::uint32_t kSlotEntitlements = 5;
inline constexpr std::uint32_t kSlotDerEntitlements = 7;
inline constexpr std::uint32_t kSlotCmsSignature = 0x10000;

// Blob magics.
inline constexpr std::uint32_t kMagicEmbeddedSignature = 0xFADE0CC0;
inline constexpr std::uint32_t kMagicCodeDirectory = 0xFADE0C02;
inline constexpr std::uint32_t kMagicRequirementSet = 0xFADE0C01;
inline constexpr std::uint32_t kMagicRequirement = 0xFADE0C00;
inline constexpr std::uint32_t kMagicXmlEntitlements = 0xFADE7171;
inline constexpr std::uint32_t kMagicDerEntitlements = 0xFADE7172;
inline constexpr std::uint32_t kMagicBlobWrapper = 0xFADE0B01;

// The most we read of one blob: room for the largest property list we accept.
inline constexpr std::uint64_t kMaxSignatureBlobBytes = 16 * 1024 * 1024 + 8;

struct SignatureIndexEntry {
  std::uint32_t type = 0;
  std::uint32_t offset = 0;  // from the superblob's first byte; never 0
};

struct EmbeddedSignature {
  FileRange superblob;                     // the superblob's own length, which may be less than the load command's
  std::vector<SignatureIndexEntry> index;  // file order; empty-slot (offset 0) entries dropped
};

// Reads the superblob header and index at `signature`. FormatError when the
// magic is wrong, a length or count does not fit, or an offset points outside.
EmbeddedSignature readEmbeddedSignature(const ByteSource& file, FileRange signature);

// The whole blob (header included) of the first index entry of `type`, or
// nothing when there is none. FormatError when the blob's length is below its
// header, runs past the superblob, exceeds `maxBytes`, or its magic is not
// `magic` (when given).
std::optional<std::vector<std::uint8_t>> readSignatureBlob(const ByteSource& file, const EmbeddedSignature& signature,
                                                           std::uint32_t type,
                                                           std::optional<std::uint32_t> magic = std::nullopt,
                                                           std::uint64_t maxBytes = kMaxSignatureBlobBytes);

}  // namespace feedsmith
