// Ranges of bytes read on demand, from a file or from memory.
//
// Compiled asset catalogues of games run to hundreds of megabytes, nearly all
// of it images we never look at. Readers of such containers ask for the few
// ranges they need instead of loading the file. Every range is checked against
// the size with overflow checks; a range outside the bytes is a FormatError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "util/byte_reader.h"

namespace feedsmith {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // The bytes [offset, offset + length); FormatError when they are not all there.
  virtual std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const = 0;
};

// Bytes already in memory (tests and the fuzzer). The span must outlive the source.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(Bytes data) : data_(data) {}
  std::uint64_t size() const override { return data_.size(); }
  std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const override;

 private:
  Bytes data_;
};

// A regular file, read with pread by range.
class FileByteSource : public ByteSource {
 public:
  // Nothing when the path is not a regular file that can be opened for reading.
  static std::optional<FileByteSource> open(const std::filesystem::path& path);
  FileByteSource(FileByteSource&& other) noexcept;
  FileByteSource& operator=(FileByteSource&&) = delete;
  FileByteSource(const FileByteSource&) = delete;
  ~FileByteSource() override;

  std::uint64_t size() const override { return size_; }
  std::vector<std::uint8_t> read(std::uint64_t offset, std::uint64_t length) const override;

 private:
  FileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace feedsmith
