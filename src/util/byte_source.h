// Random access to bytes that may be far too large to hold in memory.
//
// Executables reach hundreds of megabytes, yet we need only their headers and a
// few kilobytes of signature. Parsers of such files ask a ByteSource for exact
// ranges instead of loading the file; the same parsers run on a memory buffer
// (tests, fuzzing) through MemoryByteSource. Every range is checked against the
// source's size with overflow checks before anything is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "util/byte_reader.h"
#include "util/file_io.h"

namespace feedsmith {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;

  // The `length` bytes at `offset`. FormatError when they are not all inside
  // the source, FileError when reading fails. Callers cap `length` themselves.
  std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const;

 protected:
  virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// A view of bytes held by the caller; they must outlive the source.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(Bytes data) : data_(data) {}
  std::uint64_t size() const override { return data_.size(); }

 protected:
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  Bytes data_;
};

// A regular file read with pread. Opening anything else (a directory, a FIFO,
// a device) is a FileError, so a hostile path can neither block nor stream.
class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const std::filesystem::path& path);

  std::uint64_t size() const override { return size_; }

 protected:
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::filesystem::path path_;
  FileDescriptor file_;
  std::uint64_t size_ = 0;
};

}  // namespace feedsmith
