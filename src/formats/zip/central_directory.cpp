#include "formats/zip/central_directory.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "util/byte_reader.h"

namespace feedsmith {
namespace {

constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndRecord = 0x06064b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

bool readAt(std::ifstream& in, std::uint64_t offset, std::vector<std::uint8_t>& out, std::size_t size) {
  out.resize(size);
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  return in.gcount() == static_cast<std::streamsize>(size);
}

struct Directory {
  std::uint64_t offset = 0, size = 0, count = 0;
};

std::optional<Directory> locate(std::ifstream& in, std::uint64_t fileSize) {
  if (fileSize < kEndRecordSize) return std::nullopt;
  std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndRecordSize + kMaxCommentSize));
  std::uint64_t tailStart = fileSize - tailSize;
  std::vector<std::uint8_t> tail;
  if (!readAt(in, tailStart, tail, tailSize)) return std::nullopt;
  // The last end record whose comment fits in the file.
  for (std::size_t pos = tailSize - kEndRecordSize + 1; pos-- > 0;) {
    ByteReader r(Bytes(tail).subspan(pos));
    if (r.u32le() != kEndRecord) continue;
    r.skip(6);
    Directory d;
    d.count = r.u16le();
    d.size = r.u32le();
    d.offset = r.u32le();
    if (pos + kEndRecordSize + r.u16le() > tailSize) continue;
    if (d.count == 0xFFFF || d.size == 0xFFFFFFFF || d.offset == 0xFFFFFFFF) {
      std::uint64_t end = tailStart + pos;
      std::vector<std::uint8_t> record;
      if (end < 20 || !readAt(in, end - 20, record, 20)) return std::nullopt;
      ByteReader locator(record);
      if (locator.u32le() != kZip64Locator) return std::nullopt;
      locator.skip(4);
      std::uint64_t at = locator.u64le();
      if (!readAt(in, at, record, 56)) return std::nullopt;
      ByteReader z(record);
      if (z.u32le() != kZip64EndRecord) return std::nullopt;
      z.skip(28);
      d.count = z.u64le();
      d.size = z.u64le();
      d.offset = z.u64le();
    }
    return d;
  }
  return std::nullopt;
}

// The ZIP64 extended-information extra field holds, in this order, only the
// values whose 32-bit fields are saturated.
void readZip64Extra(ByteReader extra, bool sizeSaturated, bool compressedSaturated, bool offsetSaturated,
                    RawCentralDirectory::Entry& entry) {
  constexpr std::uint16_t kZip64ExtraId = 0x0001;
  try {
    while (extra.remaining() >= 4) {
      std::uint16_t id = extra.u16le(), length = extra.u16le();
      ByteReader field(extra.bytes(length));
      if (id != kZip64ExtraId) continue;
      if (sizeSaturated) field.u64le();
      if (compressedSaturated) entry.compressedSize = field.u64le();
      if (offsetSaturated) entry.localHeaderOffset = field.u64le();
      return;
    }
  } catch (const FormatError&) {
    // A damaged extra field leaves the 32-bit values; the walk goes on to the later names.
  }
}

}  // namespace

RawCentralDirectory readRawCentralDirectory(const std::filesystem::path& path) {
  RawCentralDirectory out;
  try {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (!in || ec) return out;
    std::optional<Directory> dir = locate(in, fileSize);
    if (!dir || checkedAdd(dir->offset, dir->size) > fileSize) return out;

    std::uint64_t at = dir->offset, end = dir->offset + dir->size;
    std::vector<std::uint8_t> header, variable;
    for (std::uint64_t i = 0; i < dir->count; ++i) {
      if (at > end || end - at < 46 || !readAt(in, at, header, 46)) return out;
      ByteReader r(header);
      if (r.u32le() != kCentralHeader) return out;
      r.skip(16);
      RawCentralDirectory::Entry entry;
      entry.compressedSize = r.u32le();
      std::uint32_t size = r.u32le();
      std::uint16_t nameLength = r.u16le(), extraLength = r.u16le(), commentLength = r.u16le();
      r.skip(8);
      entry.localHeaderOffset = r.u32le();
      if (!readAt(in, at + 46, variable, std::size_t{nameLength} + extraLength)) return out;
      if (std::find(variable.begin(), variable.begin() + nameLength, 0) != variable.begin() + nameLength)
        out.nulInName = true;
      readZip64Extra(ByteReader(Bytes(variable).subspan(nameLength)), size == 0xFFFFFFFF,
                     entry.compressedSize == 0xFFFFFFFF, entry.localHeaderOffset == 0xFFFFFFFF, entry);
      out.entries.push_back(entry);
      at += 46ull + nameLength + extraLength + commentLength;
    }
    out.complete = true;
  } catch (const FormatError&) {
  }
  return out;
}

}  // namespace feedsmith
