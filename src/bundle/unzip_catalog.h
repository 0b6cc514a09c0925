// Unpacking an asset catalogue that is read for one named colour alone.
//
// Catalogues reach hundreds of megabytes, nearly all of it images; the colour
// lookup reads a few kilobytes: the BOM store's header (at its start), its
// block table and variables (in real files at its very end, after every
// image), then blocks the table names: the catalogue header, the key format
// and the trees' nodes, keys and colour values, which real compilers put
// near the start, with some colour values among or after the images. So the
// lookup's second read already lies at the end of the stream, and everything
// after it behind: a capture learned from the lookup's reads as the entry
// streams by would always come too late. Instead the plan comes first: the
// header from the entry's first bytes and the block table from its end
// decoded on its own (ZipArchive::readTail), and from the table what the
// lookup can read of each block. The entry is then inflated once, whole (its
// length and CRC-32 checked as ever), keeping only those ranges, the first
// and last megabyte besides; the lookup is run over what was kept, and the
// file is written sparse, those ranges at their offsets and holes elsewhere,
// so that the import's own lookup over it reads exactly what it would read in
// the whole file. When the plan cannot be made (the table neither at the
// start nor decodable from the end, or more to keep than the bound), or the
// lookup asks for a byte that was not kept, the entry is written whole, as
// before: the same colour, or the same damage, either way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/zip/zip_archive.h"

namespace feedsmith {

// What is kept of a catalogue in memory while it streams by, at most
// head + tail + blocks bytes (34 MiB by default).
struct CatalogCaptureLimits {
  std::uint64_t head = 1 << 20;     // from the entry's start
  std::uint64_t tail = 1 << 20;     // up to its end
  std::uint64_t blocks = 32 << 20;  // of the blocks its table names
};

enum class CatalogUnpacking { whole, captured };

// Writes the catalogue entry `name` (which archive.hasFile accepted) into the
// empty file `fd` for the lookup of the colour `colorName`: sparse as above
// when it is deflated and larger than the head and tail together, else whole.
// Says which. Errors as ZipArchive::extract with `maxBytes`.
CatalogUnpacking unpackCatalog(ZipArchive& archive, const std::string& name, int fd, std::string_view colorName,
                               std::uint64_t maxBytes, const CatalogCaptureLimits& limits = {});

}  // namespace feedsmith
