/*
 * Serves byte ranges by copying them out of memory or a regular file. Both readers check the range
 * against the size first, so callers get all the bytes or a FormatError. The file reader uses the
 * size taken at opening and owns its descriptor until destruction.
 */
#include "bundle/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace feedsmith {
namespace {

void checkRange(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  // With size 10, offset 8 and length 2 end at 10 and pass; length 3 ends at 11 and throws.
  if (checkedAdd(offset, length, "byte range") > size) throw FormatError("byte range lies outside the file");
}

}  // namespace

std::vector<std::uint8_t> MemoryByteSource::read(std::uint64_t offset, std::uint64_t length) const {
  Bytes range = subrange(data_, offset, length, "byte range");
  return {range.begin(), range.end()};
}

std::optional<FileByteSource> FileByteSource::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    ::close(fd);
    return std::nullopt;
  }
  return FileByteSource(fd, static_cast<std::uint64_t>(info.st_size));
}

FileByteSource::FileByteSource(FileByteSource&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  // Leaves the moved-from source nothing to close, so the descriptor is closed once.
  other.fd_ = -1;
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::uint8_t> FileByteSource::read(std::uint64_t offset, std::uint64_t length) const {
  // Checked before allocating, so a damaged length cannot request a buffer larger than the file.
  checkRange(size_, offset, length);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // The file shrank under us, or the disk failed: the bytes we were promised are not there.
    if (got <= 0) throw FormatError("cannot read the file");
    done += static_cast<std::size_t>(got);
  }
  return out;
}

}  // namespace feedsmith
