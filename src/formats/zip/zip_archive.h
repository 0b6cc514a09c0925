// A read-only view of a zip archive from a stranger.
//
// Opening reads the central directory once, refuses names that could escape a
// folder, and notes symbolic links. Reading an entry streams it in fixed
// chunks (stored entries copied, deflated ones inflated with ISA-L or zlib) while
// counting bytes against the declared size and checking the CRC-32, so a
// lying header can neither overrun the disk nor pass as intact. Archives past
// 4 GiB without ZIP64 records are read too: each entry's wrapped offset is
// resolved when it is read. Its reads may run on several threads at once (the
// end of an entry decoded while the entry streams from its start).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/zip/archive_file.h"
#include "formats/zip/central_directory.h"
#include "util/byte_ranges.h"
#include "util/byte_source.h"
#include "util/file_io.h"

namespace feedsmith {

// The most bytes one import unpacks, far above any real executable and catalogue together.
inline constexpr std::uint64_t kMaxExtractedBytes = std::uint64_t(4) << 30;

class ZipArchive {
 public:
  // Opens `path` read-only; ArchiveError when it is not a readable zip archive
  // or holds an entry whose name is absolute or has "..", "\\" or NUL in it;
  // FileError when it cannot be opened or is not a regular file. A spooled
  // download comes with the ranges it `kept`: a read of any other byte throws
  // NotKeptError (archive_file.h), whichever of these calls makes it.
  explicit ZipArchive(const std::filesystem::path& path, std::optional<ByteRanges> kept = std::nullopt);
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The uncompressed size the directory gives for `name`, which must be present once.
  std::uint64_t declaredSize(const std::string& name) const { return directory_.entries[checkedEntry(name)].size; }

  // Entry names in central-directory order, as UTF-8.
  std::size_t entryCount() const { return directory_.entries.size(); }
  std::string_view name(std::size_t index) const { return directory_.name(directory_.entries[index]); }

  // True when `name` is a file entry we may read: present, not a symbolic link
  // and not inside a folder that is one.
  bool hasFile(std::string_view name) const;

  // Streams the entry `name` (which hasFile accepted) into `fd`. ArchiveError
  // when it has a duplicate, is encrypted, uses a method other than stored or
  // deflate, is damaged, shares its data with an entry read before, is larger
  // than `maxBytes` (what the file's reader takes) or would take the import past
  // kMaxExtractedBytes; FileError when writing fails. No entry inflates past its
  // declared size, so one declared within `maxBytes` stops there however it is packed.
  void extract(const std::string& name, int fd, std::uint64_t maxBytes = kMaxExtractedBytes);

  // The same, handing the entry's bytes in order to `sink` instead of writing
  // them: a large entry's on a thread of its own, as the file's writes are.
  void consume(const std::string& name, const std::function<void(Bytes)>& sink,
               std::uint64_t maxBytes = kMaxExtractedBytes);

  // The same checks, handing each piece of the entry's data to `sink` in order.
  void read(const std::string& name, const std::function<void(const std::uint8_t*, std::size_t)>& sink);

  // As `read`, but `sink` ends the read early by returning false: the rest is
  // never inflated, and so the length and CRC-32, which need every byte, are
  // checked only when the read reaches the end. For readers of a file's first
  // part, as storedData is for readers of its parts. Setting `*cancel` (from
  // another thread) ends it too, and then it counts nothing towards the
  // import's budget: it was a read raced against another that won.
  void readPrefix(const std::string& name, const std::function<bool(const std::uint8_t*, std::size_t)>& sink,
                  const std::atomic<bool>* cancel = nullptr);

  // The end of a deflated entry, decoded from a block boundary at or before its
  // byte `from` without the 32 KiB window before that boundary; for readers of
  // a file's last part. `start` is where `bytes` begin in the entry, and
  // `unknown` is 1 for each byte copied from that window. Nothing when the
  // entry is stored or no boundary is found within 64 MiB of its end (then only
  // a full read tells), or when `*cancel` is set (from another thread). The
  // length and CRC-32 are not checked, as with readPrefix stopped early: they need every byte.
  struct Tail {
    std::uint64_t start = 0;
    std::vector<std::uint8_t> bytes, unknown;
  };
  std::optional<Tail> readTail(const std::string& name, std::uint64_t from, const std::atomic<bool>* cancel = nullptr);

  // A stored entry's bytes, to be read at any offset without copying the entry;
  // nothing when it is deflated. The same checks as `extract` except the CRC-32,
  // which would need every byte. Valid while the archive is.
  std::unique_ptr<ByteSource> storedData(const std::string& name);

 private:
  // The entry's index for a read: it must be present once and packed in a way we read.
  std::uint32_t checkedEntry(const std::string& name) const;
  // Where the entry's data starts and ends in the file, its local header checked.
  std::pair<std::uint64_t, std::uint64_t> locateData(std::uint32_t index);
  std::uint64_t localHeaderOffset(std::uint32_t index);
  bool isLinkOrInsideLink(std::string_view name) const;
  // Every read of the archive's bytes goes through this.
  ArchiveFile file() const { return {fd_.get(), path_, kept_ ? &*kept_ : nullptr}; }
  // Where a stream's bytes go, a piece at a time: `space` is where the next are
  // put, `took` is told how many were put there; either ends the stream early,
  // `space` by being empty, `took` by returning false.
  struct StreamTarget {
    std::function<std::span<std::uint8_t>()> space;
    std::function<bool(std::size_t)> took;
  };
  // Streams the entry's data to `target`, checking its declared size as it
  // goes; how much it handed over, whether it stopped, and with `checksum` the
  // CRC-32 of what it handed over.
  struct Streamed {
    std::uint64_t total = 0;
    bool stopped = false;
    std::optional<std::uint32_t> crc;
  };
  Streamed stream(const std::string& name, const StreamTarget& target, bool checksum,
                  const std::atomic<bool>* cancel = nullptr);
  // Locates the entry's data and claims it, under the lock.
  std::pair<std::uint64_t, std::uint64_t> claimData(std::uint32_t index);
  // The checks once a stream ended: its length, and `crc` (the CRC-32 of every byte streamed).
  void checkEnd(const std::string& name, Streamed streamed, std::uint32_t crc) const;

  std::filesystem::path path_;
  std::optional<ByteRanges> kept_;
  FileDescriptor fd_;
  ZipDirectory directory_;
  std::vector<std::uint32_t> byName_;    // entry indices sorted by name, then by index
  std::vector<std::string_view> links_;  // symbolic-link names without a trailing '/', sorted
  std::mutex bookkeeping_;               // over what reads note as they go: extracted_, readRanges_, wraps_
  std::uint64_t extracted_ = 0;
  // Claims the entry's data for one read: refuses it when it overlaps another entry read before.
  void claim(std::uint32_t index, std::uint64_t start, std::uint64_t end);

  struct ReadRange {
    std::uint32_t index;
    std::uint64_t start, end;  // [start, end) in the file
  };
  std::vector<ReadRange> readRanges_;
  // In a wrapped archive, the multiple of 2^32 found for each entry located so far.
  std::map<std::uint32_t, std::uint64_t> wraps_;
};

}  // namespace feedsmith
