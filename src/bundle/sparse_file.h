// An unpacked file that holds only the ranges its readers need.
//
// A large executable or catalogue is read for a few ranges (headers, a
// signature, a catalogue's tables); what was kept of it is written at its
// offsets into a file of the entry's full size, the rest left as holes, so that
// a reader opening the unpacked file sees the same bytes where it looks.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace feedsmith {

// Ranges by their start offset, disjoint.
using KeptRanges = std::map<std::uint64_t, std::vector<std::uint8_t>>;

// Makes the open file `fd` `size` bytes long with `ranges` at their offsets; FileError when a write fails.
void writeSparseFile(int fd, std::uint64_t size, const KeptRanges& ranges);
// Empties the open file `fd` and moves to its start, for an entry written whole after all; FileError as above.
void startOver(int fd);

}  // namespace feedsmith
