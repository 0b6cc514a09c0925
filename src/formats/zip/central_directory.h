// A second, minimal look at a zip's central directory, for what libzip hides.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace feedsmith {

struct RawCentralDirectory {
  // True when an entry name holds a NUL byte. libzip replaces such bytes with
  // spaces, so only the raw records show it.
  bool nulInName = false;
  // Where each entry's local header starts and how many compressed bytes follow
  // it, in central-directory order (libzip's index order). libzip does not tell
  // us, and entries that share their data are the "overlapping" zip bomb.
  struct Entry {
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t compressedSize = 0;
  };
  std::vector<Entry> entries;
  // False when the directory could not be followed to its end; `entries` then
  // holds only what was read. This reader is advisory: libzip remains the judge
  // of whether the archive is readable at all.
  bool complete = false;
};

RawCentralDirectory readRawCentralDirectory(const std::filesystem::path& path);

}  // namespace feedsmith
