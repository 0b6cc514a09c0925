// Files read and written through one layer; see file_io.h.
#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "util/errors.h"

namespace feedsmith {

namespace {

// Some systems refuse single reads and writes of 2 GiB or more.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Shared by system errors and this layer's own refusals. The closing full stop is added here, so
// `reason` comes without one.
[[noreturn]] void throwReadFailure(const std::filesystem::path& path, const std::string& reason) {
  throw FileError("Could not read \"" + path.string() + "\": " + reason + ".");
}

}  // namespace

// `error` is an errno value, taken as an argument so that building the message cannot change it
// first.
void throwReadError(const std::filesystem::path& path, int error) {
  throwReadFailure(path, std::generic_category().message(error));
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Closes the descriptor held so far before taking over the other's. Without the self-check, a
// self-move would close the descriptor and then keep its dead number.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// Hands ownership to the caller; with fd_ at -1 the destructor has nothing left to close.
int FileDescriptor::release() noexcept {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// Returns 0 or the errno of the close, which the destructor drops. release() runs first, so even
// after a failed close the number is not closed a second time, when it might already belong to
// another file. Calling this again returns 0.
int FileDescriptor::close() noexcept {
  if (fd_ < 0) return 0;
  int closed = ::close(release());
  return closed == 0 ? 0 : errno;
}

void throwWriteError(const std::filesystem::path& path, int error) {
  throw FileError("Could not write \"" + path.string() + "\": " + std::generic_category().message(error) + ".");
}

FileDescriptor openRegularFile(const std::filesystem::path& path, std::uint64_t& size) {
  // O_NONBLOCK so that a FIFO at the path cannot hang the run before fstat refuses it.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) throwReadError(path, errno);
  struct stat info {};
  // Asks about the open descriptor, not the path, so the file checked is the one that will be read
  // even if the path is replaced meanwhile.
  if (::fstat(file.get(), &info) != 0) throwReadError(path, errno);
  if (S_ISDIR(info.st_mode)) throwReadError(path, EISDIR);
  // A device such as /dev/zero would otherwise be read until memory runs out.
  if (!S_ISREG(info.st_mode)) throwReadFailure(path, "it is not a regular file");
  // The size at opening time only; the file may grow or shrink afterwards.
  size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

std::string readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  std::uint64_t size = 0;
  FileDescriptor file = openRegularFile(path, size);
  // Refuses an oversized file before reading any of it; readToEnd() applies the same limit again
  // to the bytes that really arrive.
  if (size > maxBytes) throwReadFailure(path, "it is larger than " + std::to_string(maxBytes) + " bytes");
  return readToEnd(file.get(), maxBytes, path);
}

std::string readToEnd(int fd, std::size_t maxBytes, const std::filesystem::path& pathForMessages) {
  const std::string tooLarge = "it is larger than " + std::to_string(maxBytes) + " bytes";
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwReadError(pathForMessages, errno);
    }
    if (n == 0) break;
    // A file may grow while it is read, a pipe has no size; the limit holds for what is read.
    if (static_cast<std::size_t>(n) > maxBytes - text.size()) throwReadFailure(pathForMessages, tooLarge);
    // The check above keeps text.size() at or below maxBytes, so its subtraction cannot wrap. With
    // a limit of 100000, a first read of 65536 leaves room for 34464 more.
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Reports failure as an errno value instead of throwing, which lets the diagnostic log ignore it.
// A failure can come after part of the bytes was written.
int writeAllOrError(int fd, std::string_view bytes) noexcept {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, next, std::min(left, kMaxChunk));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero-byte write sets no errno and makes no progress, so retrying could loop for ever; it
    // is reported as EIO.
    if (written == 0) return EIO;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& pathForMessages) {
  if (int error = writeAllOrError(fd, bytes)) throwWriteError(pathForMessages, error);
}

// Writes at an explicit offset and leaves the descriptor's own file position alone. After a short
// write both the data pointer and the offset move on by `done`, so 3 GiB takes at least three
// calls.
void pwriteAll(int fd, std::string_view bytes, std::uint64_t offset, const std::filesystem::path& pathForMessages) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        ::pwrite(fd, bytes.data() + done, std::min(bytes.size() - done, kMaxChunk), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwWriteError(pathForMessages, errno);
    }
    if (n == 0) throwWriteError(pathForMessages, EIO);
    done += static_cast<std::size_t>(n);
  }
}

// Reaching the end of the file is not an error here: the count returned is then smaller than
// `size`, and the caller must compare the two, as FileByteSource::readAt() does. Only a failing
// read throws.
std::size_t preadAll(int fd, void* buffer, std::size_t size, std::uint64_t offset,
                     const std::filesystem::path& pathForMessages) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out + done, std::min(size - done, kMaxChunk), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwReadError(pathForMessages, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace feedsmith
