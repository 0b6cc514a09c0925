// Reading and writing files: one owner for a descriptor, whole-file reads that
// refuse what is not a regular file, complete writes and positioned reads, and
// one form for every failure: `Could not read "<path>": <reason>.` or
// `Could not write "<path>": <reason>.`, thrown as FileError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace feedsmith {

// Owns an open file descriptor and closes it when destroyed. Moves, never copies.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const noexcept { return fd_; }
  // Hands the descriptor to the caller, who closes it from now on.
  int release() noexcept;
  // Closes now and returns 0 or the errno of close(2): a write the kernel
  // deferred can still fail here, and a file just written must not ignore that.
  int close() noexcept;
  explicit operator bool() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens `path` for reading and sets `size` to its length. Refuses, without
// waiting on it, anything that is not a regular file (a directory, a FIFO, a device).
FileDescriptor openRegularFile(const std::filesystem::path& path, std::uint64_t& size);

// The whole file at `path`. Refuses, without waiting on it, anything that is
// not a regular file (a directory, a FIFO, a device), and a file of more than
// `maxBytes` bytes.
std::string readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);
// Everything left to read on `fd` (a file, a pipe, a terminal), refused past `maxBytes` bytes.
std::string readToEnd(int fd, std::size_t maxBytes, const std::filesystem::path& pathForMessages);

// Writes every byte of `bytes` to `fd`, however many calls it takes.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& pathForMessages);
// The same for callers that must not throw (a libcurl callback, the log):
// 0, or the errno of the write that failed.
int writeAllOrError(int fd, std::string_view bytes) noexcept;

// Writes every byte of `bytes` at `offset` of `fd`, leaving its position where it was.
void pwriteAll(int fd, std::string_view bytes, std::uint64_t offset, const std::filesystem::path& pathForMessages);

// Reads `size` bytes at `offset` into `buffer`; returns how many were read,
// fewer only where the file ends.
std::size_t preadAll(int fd, void* buffer, std::size_t size, std::uint64_t offset,
                     const std::filesystem::path& pathForMessages);

// The failures in the one form above, for callers that detect them themselves.
[[noreturn]] void throwReadError(const std::filesystem::path& path, int error);
[[noreturn]] void throwWriteError(const std::filesystem::path& path, int error);

}  // namespace feedsmith
