// Finding and reading the central directory; see central_directory.h.
#include "formats/zip/central_directory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "formats/zip/archive_file.h"
#include "formats/zip/zip_records.h"
#include "util/byte_reader.h"
#include "util/errors.h"
#include "util/unicode.h"

namespace feedsmith {
namespace {

using zip::k4GiB;
using zip::kCentralHeader;
using zip::kEndRecord;
using zip::kFlagUtf8;
using zip::kZip64EndRecord;
using zip::kZip64ExtraId;
using zip::kZip64Locator;

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// Far above any real package's directory (200,000 entries take about 20 MiB); more is an attack on memory.
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{1} << 30;

ArchiveError inconsistent() {
  return ArchiveError("The .ipa is damaged: its central directory is inconsistent (the file may be truncated).");
}

struct Input {
  ArchiveFile file;
  // Reads exactly `size` bytes at `offset`; false when the file ends first.
  bool read(std::uint64_t offset, void* out, std::size_t size) const { return file.read(offset, out, size) == size; }
};

struct EndRecord {
  std::uint64_t position = 0;  // of the end record, or of the ZIP64 end record when there is one
  std::uint64_t recordedOffset = 0, size = 0, count = 0;
  bool zip64 = false;
};

std::optional<EndRecord> findEndRecord(const Input& in, std::uint64_t fileSize) {
  if (fileSize < kEndRecordSize) return std::nullopt;
  auto tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndRecordSize + kMaxCommentSize));
  std::uint64_t tailStart = fileSize - tailSize;
  // Of a spooled download, only the kept end is searched, which is where the search would find a record first;
  // finding none there, only the whole file can say what lies further back.
  const std::uint64_t keptFrom = in.file.keptRunBefore(fileSize);
  const bool clipped = keptFrom > tailStart;
  if (clipped) {
    tailStart = keptFrom;
    tailSize = static_cast<std::size_t>(fileSize - keptFrom);
  }
  if (tailSize < kEndRecordSize) throw NotKeptError("The downloaded package's end record was not kept.");
  std::vector<std::uint8_t> tail(tailSize);
  if (!in.read(tailStart, tail.data(), tail.size())) return std::nullopt;

  // The last end record whose comment fits in the file.
  for (std::size_t pos = tailSize - kEndRecordSize + 1; pos-- > 0;) {
    ByteReader r(Bytes(tail).subspan(pos));
    if (r.u32le() != kEndRecord) continue;
    const std::uint16_t disk = r.u16le(), directoryDisk = r.u16le();
    r.skip(2);
    EndRecord end;
    end.position = tailStart + pos;
    end.count = r.u16le();
    end.size = r.u32le();
    end.recordedOffset = r.u32le();
    if (pos + kEndRecordSize + r.u16le() > tailSize) continue;

    // A ZIP64 locator sits just before the end record when the archive has ZIP64 records.
    std::array<std::uint8_t, kZip64LocatorSize> locator{};
    if (end.position >= kZip64LocatorSize &&
        in.read(end.position - kZip64LocatorSize, locator.data(), locator.size()) &&
        loadLE32(locator.data()) == kZip64Locator) {
      ByteReader l(locator);
      l.skip(8);
      const std::uint64_t at = l.u64le();
      std::array<std::uint8_t, kZip64EndRecordSize> record{};
      if (at > end.position - kZip64LocatorSize || !in.read(at, record.data(), record.size()) ||
          loadLE32(record.data()) != kZip64EndRecord)
        throw inconsistent();
      ByteReader z(record);
      z.skip(16);
      if (z.u32le() != 0 || z.u32le() != 0)
        throw ArchiveError("The .ipa is split across several files, which is not supported.");
      z.skip(8);
      end.count = z.u64le();
      end.size = z.u64le();
      end.recordedOffset = z.u64le();
      end.position = at;
      end.zip64 = true;
    } else if (disk != 0 || directoryDisk != 0) {
      throw ArchiveError("The .ipa is split across several files, which is not supported.");
    }
    return end;
  }
  if (clipped) throw NotKeptError("The downloaded package's end record was not kept.");
  return std::nullopt;
}

bool startsWithLocalHeader(const Input& in) {
  std::array<std::uint8_t, 4> head{};
  return in.read(0, head.data(), head.size()) && std::memcmp(head.data(), "PK\x03\x04", 4) == 0;
}

// Where the directory really starts. Without ZIP64 records an archive past
// 4 GiB holds its offset modulo 2^32; the directory then ends where the end
// record starts.
std::pair<std::uint64_t, bool> directoryStart(const EndRecord& end, std::uint64_t fileSize) {
  if (checkedAdd(end.recordedOffset, end.size) <= end.position) {
    const std::uint64_t actual = end.position - end.size;
    const bool wrapped =
        !end.zip64 && fileSize > k4GiB && actual != end.recordedOffset && (actual - end.recordedOffset) % k4GiB == 0;
    return {wrapped ? actual : end.recordedOffset, wrapped};
  }
  throw inconsistent();
}

// The ZIP64 extended-information extra field holds, in this order, only the
// values whose 32-bit fields are saturated.
void readZip64Extra(Bytes extra, bool sizeSaturated, bool compressedSaturated, bool offsetSaturated,
                    ZipDirectoryEntry& entry) {
  ByteReader r(extra);
  while (r.remaining() >= 4) {
    const std::uint16_t id = r.u16le(), length = r.u16le();
    if (length > r.remaining()) return;  // a damaged extra field leaves the 32-bit values
    ByteReader field(r.bytes(length));
    if (id != kZip64ExtraId) continue;
    try {
      if (sizeSaturated) entry.size = field.u64le();
      if (compressedSaturated) entry.compressedSize = field.u64le();
      if (offsetSaturated) entry.localHeaderOffset = field.u64le();
    } catch (const FormatError&) {
      throw inconsistent();
    }
    return;
  }
}

bool isValidUtf8(Bytes s) {
  return unicode::isValidUtf8(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
}

// Names not flagged UTF-8 that are not valid UTF-8 either are in the original
// IBM PC code page, as the zip format specifies.
void appendCp437(std::string& out, Bytes name) {
  static constexpr char16_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
      0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
      0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
      0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
      0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
      0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
      0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
      0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
      0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  for (std::uint8_t c : name) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const char16_t u = kHigh[c - 0x80];
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Counts the entries and name bytes first, so that the two arrays are allocated
// once at their final size: growing them would briefly need half as much again.
void reserveFor(Bytes directory, ZipDirectory& out) {
  std::size_t entries = 0, nameBytes = 0;
  for (std::size_t at = 0; directory.size() - at >= kCentralHeaderSize; ++entries) {
    const std::uint8_t* header = directory.data() + at;
    const std::size_t nameLength = header[28] | (header[29] << 8);
    nameBytes += nameLength;
    at += kCentralHeaderSize + nameLength + (header[30] | (header[31] << 8)) + (header[32] | (header[33] << 8));
    if (at > directory.size()) break;
  }
  out.entries.reserve(entries);
  out.names.reserve(nameBytes);
}

}  // namespace

ZipDirectory readZipDirectory(const ArchiveFile& file, std::uint64_t fileSize) {
  const Input in{file};
  std::optional<EndRecord> end = findEndRecord(in, fileSize);
  if (!end) {
    if (startsWithLocalHeader(in))
      throw ArchiveError(
          "The .ipa is damaged: its end-of-central-directory record is missing (the file may be truncated).");
    throw ArchiveError("The .ipa is not a zip archive.");
  }
  ZipDirectory out;
  std::tie(out.start, out.wrapped) = directoryStart(*end, fileSize);
  if (end->size > kMaxDirectoryBytes) throw ArchiveError("The .ipa's central directory is too large to read.");
  // Each entry takes at least its fixed header, so a larger count cannot be honest.
  if (end->zip64 && end->count > end->size / kCentralHeaderSize) throw inconsistent();

  std::vector<std::uint8_t> directory(static_cast<std::size_t>(end->size));
  if (!in.read(out.start, directory.data(), directory.size())) throw inconsistent();
  reserveFor(directory, out);

  ByteReader r(directory);
  try {
    // Without ZIP64 records the count is kept modulo 2^16 too, so the walk goes by the directory's size.
    while (r.remaining() > 0) {
      if (r.u32le() != kCentralHeader) throw inconsistent();
      ZipDirectoryEntry entry;
      entry.madeByHost = static_cast<std::uint8_t>(r.u16le() >> 8);
      r.skip(2);  // version needed
      entry.flags = r.u16le();
      entry.method = r.u16le();
      r.skip(4);  // time and date
      entry.crc = r.u32le();
      entry.compressedSize = r.u32le();
      entry.size = r.u32le();
      const std::uint16_t nameLength = r.u16le(), extraLength = r.u16le(), commentLength = r.u16le();
      r.skip(4);  // disk number, internal attributes
      entry.externalAttributes = r.u32le();
      entry.localHeaderOffset = r.u32le();
      Bytes name = r.bytes(nameLength);
      Bytes extra = r.bytes(extraLength);
      r.skip(commentLength);

      if (std::find(name.begin(), name.end(), 0) != name.end()) out.nulInName = true;
      readZip64Extra(extra, entry.size == 0xFFFFFFFF, entry.compressedSize == 0xFFFFFFFF,
                     entry.localHeaderOffset == 0xFFFFFFFF, entry);
      entry.nameOffset = static_cast<std::uint32_t>(out.names.size());
      if ((entry.flags & kFlagUtf8) || isValidUtf8(name))
        out.names.append(reinterpret_cast<const char*>(name.data()), name.size());
      else appendCp437(out.names, name);
      const std::size_t stored = out.names.size() - entry.nameOffset;
      if (stored > 0xFFFF || out.names.size() > UINT32_MAX) throw inconsistent();
      entry.nameLength = static_cast<std::uint16_t>(stored);
      out.entries.push_back(entry);
    }
  } catch (const FormatError&) {
    throw inconsistent();  // a header runs past the directory's end
  }
  const std::uint64_t count = out.entries.size();
  if (end->zip64 ? count != end->count : count % 0x10000 != end->count) throw inconsistent();
  return out;
}

}  // namespace feedsmith
