// A bounds-checked cursor over bytes we did not write.
//
// Every parser of outside input (Mach-O, code signatures, requirements, binary
// property lists, asset catalogues) reads through this type. Each read checks
// what remains and throws FormatError on a short read, so no parser indexes raw
// memory. Integers are assembled byte by byte in the named byte order; nothing
// is ever cast from file bytes. `subrange` is the one place that turns an
// (offset, length) pair taken from a file into a view, with overflow checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "util/errors.h"

namespace feedsmith {

using Bytes = std::span<const std::uint8_t>;

// a + b, or FormatError when it overflows.
inline std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b, const char* what = "offset") {
  if (b > std::numeric_limits<std::uint64_t>::max() - a) throw FormatError(std::string(what) + " overflows");
  return a + b;
}

// a * b, or FormatError when it overflows.
inline std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b, const char* what = "size") {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) throw FormatError(std::string(what) + " overflows");
  return a * b;
}

// The bytes [offset, offset + length) of `data`, or FormatError when they are not all inside it.
inline Bytes subrange(Bytes data, std::uint64_t offset, std::uint64_t length, const char* what = "range") {
  std::uint64_t end = checkedAdd(offset, length, what);
  if (end > data.size()) throw FormatError(std::string(what) + " lies outside the data");
  return data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

// The bytes from `offset` to the end of `data`.
inline Bytes subrangeFrom(Bytes data, std::uint64_t offset, const char* what = "range") {
  if (offset > data.size()) throw FormatError(std::string(what) + " lies outside the data");
  return data.subspan(static_cast<std::size_t>(offset));
}

inline std::uint32_t loadBE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint32_t loadLE32(const std::uint8_t* p) {
  return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

class ByteReader {
 public:
  explicit ByteReader(Bytes data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ == data_.size(); }
  Bytes data() const { return data_; }

  void seek(std::uint64_t offset) {
    if (offset > data_.size()) throw FormatError("seek past the end of the data");
    pos_ = static_cast<std::size_t>(offset);
  }
  void skip(std::uint64_t count) { seek(checkedAdd(pos_, count)); }

  Bytes bytes(std::uint64_t count) {
    Bytes out = subrange(data_, pos_, count, "read");
    pos_ += out.size();
    return out;
  }
  std::string_view text(std::uint64_t count) {
    Bytes b = bytes(count);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }

  std::uint8_t u8() { return bytes(1)[0]; }
  std::uint16_t u16be() { return static_cast<std::uint16_t>(readBE(2)); }
  std::uint32_t u32be() { return static_cast<std::uint32_t>(readBE(4)); }
  std::uint64_t u64be() { return readBE(8); }
  std::uint16_t u16le() { return static_cast<std::uint16_t>(readLE(2)); }
  std::uint32_t u32le() { return static_cast<std::uint32_t>(readLE(4)); }
  std::uint64_t u64le() { return readLE(8); }
  // An unsigned big-endian integer of 1 to 8 bytes (binary property lists use several widths).
  std::uint64_t uintBE(unsigned width) {
    if (width == 0 || width > 8) throw FormatError("unsupported integer width");
    return readBE(width);
  }

 private:
  std::uint64_t readBE(unsigned width) {
    Bytes b = bytes(width);
    std::uint64_t v = 0;
    for (std::uint8_t c : b) v = (v << 8) | c;
    return v;
  }
  std::uint64_t readLE(unsigned width) {
    Bytes b = bytes(width);
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;) v = (v << 8) | b[i];
    return v;
  }

  Bytes data_;
  std::size_t pos_ = 0;
};

}  // namespace feedsmith
