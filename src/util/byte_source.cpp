// Range reads from memory and from files; see byte_source.h.
#include "util/byte_source.h"

#include <cstring>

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

FileByteSource::FileByteSource(const std::filesystem::path& path) : path_(path) {
  file_ = openRegularFile(path_, size_);
}

void FileByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // The file shrank under us: its bytes are no longer what the headers described.
  if (preadAll(file_.get(), out.data(), out.size(), offset, path_) < out.size()) throw FormatError("file ends early");
}

}  // namespace feedsmith
