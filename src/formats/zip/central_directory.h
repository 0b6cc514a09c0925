// A zip archive's central directory: where each entry's data lies, how it is
// packed, and its name.
//
// The directory is read with one positioned read and each name is kept once,
// in one block of bytes, so an archive of hundreds of thousands of entries
// costs a few dozen bytes per entry beyond its names.
//
// Archives over 4 GiB written without ZIP64 records (Xcode's export, macOS's
// Archive Utility) record every offset modulo 2^32. Such a directory is not
// where the end record says but a multiple of 2^32 further on, at the end
// record's position minus the directory's size; we read it from there and
// mark the archive `wrapped`, so that entry offsets are resolved on reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/zip/archive_file.h"

namespace feedsmith {

struct ZipDirectoryEntry {
  // As recorded: in a wrapped archive the true offset is this plus a multiple of 2^32.
  std::uint64_t localHeaderOffset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t nameOffset = 0;  // into ZipDirectory::names
  std::uint16_t nameLength = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint8_t madeByHost = 0;  // 3 is Unix: the attributes' high half is a file mode
};

struct ZipDirectory {
  std::vector<ZipDirectoryEntry> entries;  // in directory order
  std::string names;                       // every name, back to back, as UTF-8
  std::uint64_t start = 0;                 // where the directory really starts
  bool wrapped = false;
  bool nulInName = false;

  std::string_view name(const ZipDirectoryEntry& entry) const {
    return std::string_view(names).substr(entry.nameOffset, entry.nameLength);
  }
};

// Reads the directory of the archive `file`, `fileSize` bytes long.
// ArchiveError, with a message for the user, when there is no end record, the
// archive spans several disks, or the directory does not fit the file;
// FileError when reading fails; NotKeptError as ArchiveFile::read.
ZipDirectory readZipDirectory(const ArchiveFile& file, std::uint64_t fileSize);

}  // namespace feedsmith
