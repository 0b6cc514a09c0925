// The one checked read of an archive's file; see archive_file.h.
#include "formats/zip/archive_file.h"

#include "util/file_io.h"

namespace feedsmith {

std::size_t ArchiveFile::read(std::uint64_t offset, void* out, std::size_t size) const {
  const std::size_t got = preadAll(fd_, out, size, offset, path_);
  if (kept_ != nullptr && !kept_->covers(offset, offset + got))
    throw NotKeptError("The downloaded package's bytes from " + std::to_string(offset) + " to " +
                       std::to_string(offset + got) + " were not kept.");
  return got;
}

}  // namespace feedsmith
