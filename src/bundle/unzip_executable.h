// Unpacking a main executable without writing all of it.
//
// The readers of an executable need its Mach-O (or universal) header, its load
// commands and the blobs of its code signature: a few hundred kilobytes of a
// file that can be gigabytes. The executable's file is written sparse: as long
// as the entry, holding exactly the bytes those readers ask for at their
// offsets, and holes elsewhere. Stored entries are read at their offsets in the
// archive; deflated ones are inflated from their start only as far as the
// headers and load commands, and a signature far behind them is read from the
// entry's end decoded on its own (ZipArchive::readTail), further back while a
// wanted byte depends on what came before, while on a thread of its own the
// entry is inflated from its start to the signature, keeping only the wanted
// ranges: the end's decode, when it succeeds, cancels that stream, and when it
// gives up, the stream is what is used. Like a stored entry's,
// the CRC-32 of an executable read in part is not checked, since it would need every byte.
#pragma once

#include <string>

#include "formats/zip/zip_archive.h"

namespace feedsmith {

// Writes the entry `name` (which archive.hasFile accepted) into the empty file
// `fd` in that form; the whole entry when its bytes cannot be found in one pass
// or the wanted ranges grow implausibly large. Errors as ZipArchive::extract.
void unpackExecutable(ZipArchive& archive, const std::string& name, int fd);

}  // namespace feedsmith
