// The archive's file as the zip reader reads it: every read goes through here.
//
// A downloaded package may be spooled with holes where entries no reader
// wants were left out (import/remote_package.cpp); it then comes with the
// ranges that hold its real bytes, and a read that touches any other byte is
// refused with NotKeptError rather than handing zeros on as data. That check,
// and not how well the download followed the archive, is what makes such a
// file safe to read: whatever the central directory claims, a hole never
// passes for a damaged or an intact entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/byte_ranges.h"

namespace feedsmith {

// A read reached bytes the spool did not keep: not damage, only that this copy
// cannot answer, and the whole package must be read instead. Deliberately no
// feedsmith::Error, which the readers catch as a damaged format.
class NotKeptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ArchiveFile {
 public:
  // `kept`, when given, must outlive this object; without it every byte counts as kept.
  ArchiveFile(int fd, const std::filesystem::path& path, const ByteRanges* kept) : fd_(fd), path_(path), kept_(kept) {}

  // Reads `size` bytes at `offset` into `out`; how many were read, fewer only
  // where the file ends. NotKeptError when any of them was not kept,
  // FileError when reading fails.
  std::size_t read(std::uint64_t offset, void* out, std::size_t size) const;

  // The start of the kept bytes that run up to `end` (0 when every byte counts
  // as kept): a search backwards from `end` may read that far and no further.
  std::uint64_t keptRunBefore(std::uint64_t end) const { return kept_ ? kept_->keptRunBefore(end) : 0; }

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_;
  const std::filesystem::path& path_;
  const ByteRanges* kept_;
};

}  // namespace feedsmith
