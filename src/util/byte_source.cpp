// Range reads from memory and from files; see byte_source.h.
#include "util/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "util/errors.h"

namespace feedsmith {

std::vector<std::uint8_t> ByteSource::read(std::uint64_t offset, std::uint64_t length) const {
  std::uint64_t end = checkedAdd(offset, length, "file range");
  if (end > size()) throw FormatError("file range lies outside the file");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  if (length > 0) readAt(offset, out);
  return out;
}

void MemoryByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::memcpy(out.data(), data_.data() + offset, out.size());
}

namespace {

std::string systemReason() { return std::strerror(errno); }

}  // namespace

FileByteSource::FileByteSource(const std::filesystem::path& path) : path_(path) {
  // O_NONBLOCK keeps open() from waiting on a FIFO; it has no effect on regular files.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw FileError("Cannot open " + path.string() + ": " + systemReason());
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    std::string reason = systemReason();
    ::close(fd_);
    throw FileError("Cannot read " + path.string() + ": " + reason);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw FileError("Cannot read " + path.string() + ": not a regular file");
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

void FileByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("Cannot read " + path_.string() + ": " + systemReason());
    }
    // The file shrank under us: its bytes are no longer what the headers described.
    if (n == 0) throw FormatError("file ends early");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace feedsmith
