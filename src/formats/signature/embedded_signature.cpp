// Superblob index and blob reads; see embedded_signature.h.
#include "formats/signature/embedded_signature.h"

#include "util/errors.h"

namespace feedsmith {
namespace {

// Real signatures index about ten blobs.
constexpr std::uint32_t kMaxSignatureIndexEntries = 1024;

}  // namespace

// Reads the fixed 12-byte header, then uses its count to fetch the whole index in one read. The
// header's length, once shown to fit inside `signature`, becomes the superblob size that
// `readSignatureBlob` holds each blob to.
EmbeddedSignature readEmbeddedSignature(const ByteSource& file, FileRange signature) {
  if (signature.size < 12) throw FormatError("code signature is smaller than its header");
  std::vector<std::uint8_t> header = file.read(signature.offset, 12);
  ByteReader h(header);
  if (h.u32be() != kMagicEmbeddedSignature) throw FormatError("code signature has the wrong magic");
  const std::uint32_t length = h.u32be();
  const std::uint32_t count = h.u32be();
  if (length < 12) throw FormatError("code signature length is smaller than its header");
  if (length > signature.size) throw FormatError("code signature is longer than its load command says");
  if (count > kMaxSignatureIndexEntries) throw FormatError("code signature index is implausibly large");
  const std::uint64_t indexEnd = 12 + std::uint64_t(count) * 8;
  if (indexEnd > length) throw FormatError("code signature index runs past the signature");

  EmbeddedSignature out;
  out.superblob = {signature.offset, length};
  std::vector<std::uint8_t> index = file.read(signature.offset + 12, indexEnd - 12);
  ByteReader r(index);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Braces evaluate their initialisers from left to right, so the first four bytes become the
    // type and the next four the offset.
    SignatureIndexEntry entry{r.u32be(), r.u32be()};
    if (entry.offset == 0) continue;  // an empty slot
    // A blob may start right where the index ends, and its 8-byte header must fit. With three
    // entries the index ends at 36, so a length of 100 allows offsets 36 to 92. Without the
    // widening, an offset near the 32-bit maximum would wrap and pass.
    if (entry.offset < indexEnd || std::uint64_t(entry.offset) + 8 > length)
      throw FormatError("code signature index points outside the signature");
    out.index.push_back(entry);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> readSignatureBlob(const ByteSource& file, const EmbeddedSignature& signature,
                                                           std::uint32_t type, std::optional<std::uint32_t> magic,
                                                           std::uint64_t maxBytes) {
  for (const SignatureIndexEntry& entry : signature.index) {
    if (entry.type != type) continue;
    // The first entry of a type wins; a later duplicate is never consulted.
    const std::uint64_t start = signature.superblob.offset + entry.offset;
    // These 8 bytes lie inside the superblob because `readEmbeddedSignature` checked that for each
    // entry it kept.
    std::vector<std::uint8_t> header = file.read(start, 8);
    const std::uint32_t blobMagic = loadBE32(header.data());
    const std::uint32_t blobLength = loadBE32(header.data() + 4);
    if (magic && blobMagic != *magic) throw FormatError("code signature blob has the wrong magic");
    if (blobLength < 8) throw FormatError("code signature blob is smaller than its header");
    // The blob's own length is known only now, so its end is checked here. This and the `maxBytes`
    // test come before the full read, so a false length cannot cause a huge one.
    if (std::uint64_t(entry.offset) + blobLength > signature.superblob.size)
      throw FormatError("code signature blob runs past the signature");
    if (blobLength > maxBytes) throw FormatError("code signature blob is too large to read");
    return file.read(start, blobLength);
  }
  return std::nullopt;
}

}  // namespace feedsmith
