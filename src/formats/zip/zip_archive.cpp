// Opening an archive, finding entries by name, and streaming their data; see zip_archive.h.
#include "formats/zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <compare>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "formats/zip/archive_file.h"
#include "formats/zip/inflater.h"
#include "formats/zip/windowless_inflate.h"
#include "formats/zip/zip_records.h"
#include "util/block_ring.h"
#include "util/ring_threads.h"
#include "util/byte_reader.h"
#include "util/errors.h"
#include "util/thread_start.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

using zip::k4GiB;
using zip::kFlagEncrypted;
using zip::kLocalHeader;
using zip::kLocalHeaderSize;

constexpr std::size_t kChunkSize = std::size_t{64} * 1024;
// Entries this large are checked and written to their file on threads of their own, through 8 MiB of blocks.
constexpr std::uint64_t kWriteBehindBytes = 8 << 20;
constexpr std::size_t kWriteBehindBlocks = 8;
constexpr std::size_t kWriteBehindBlockBytes = 1 << 20;
constexpr std::uint32_t kUnixFileTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

ArchiveError entryError(std::string_view name, const std::string& what) {
  return ArchiveError("The .ipa's entry " + quotedText(name) + " " + what + ".");
}

ArchiveError endsEarly(std::string_view name) {
  return entryError(name, "cannot be read: the archive ends early or cannot be read");
}

// Names that could land outside the folder they are unpacked into. We never build
// paths from entry names, but an archive that holds such names is hostile or broken.
std::optional<std::string> unsafeNameReason(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return "has a backslash in its name";
  if (name.starts_with('/')) return "has an absolute name";
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return "has an absolute name";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return "has a \"..\" component in its name";
    start = end + 1;
  }
  return std::nullopt;
}

void writeChunk(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(std::string("Could not write an unpacked file: ") + std::strerror(errno) + ".");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& path, std::optional<ByteRanges> kept)
    : path_(path), kept_(std::move(kept)) {
  std::uint64_t size = 0;
  fd_ = openRegularFile(path, size);
  if (size == 0) throw ArchiveError("The .ipa is empty, so it is not a zip archive.");

  directory_ = readZipDirectory(file(), size);
  if (directory_.nulInName) throw ArchiveError("The .ipa has an entry with a NUL byte in its name.");

  const auto count = static_cast<std::uint32_t>(directory_.entries.size());
  byName_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const ZipDirectoryEntry& entry = directory_.entries[i];
    std::string_view entryName = directory_.name(entry);
    if (auto reason = unsafeNameReason(entryName)) throw entryError(entryName, *reason);
    if (entry.madeByHost == kHostUnix && ((entry.externalAttributes >> 16) & kUnixFileTypeMask) == kUnixSymlink) {
      while (!entryName.empty() && entryName.back() == '/') entryName.remove_suffix(1);
      links_.push_back(entryName);
    }
    byName_[i] = i;
  }
  std::stable_sort(byName_.begin(), byName_.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
  std::sort(links_.begin(), links_.end());
}

bool ZipArchive::isLinkOrInsideLink(std::string_view name) const {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  auto isLink = [this](std::string_view n) { return std::binary_search(links_.begin(), links_.end(), n); };
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
    if (slash > 0 && isLink(name.substr(0, slash))) return true;
  }
  return isLink(name);
}

bool ZipArchive::hasFile(std::string_view name) const {
  if (name.empty() || name.back() == '/') return false;
  auto byName = [this](std::uint32_t i, std::string_view n) { return this->name(i) < n; };
  auto at = std::lower_bound(byName_.begin(), byName_.end(), name, byName);
  return at != byName_.end() && this->name(*at) == name && !isLinkOrInsideLink(name);
}

std::uint32_t ZipArchive::checkedEntry(const std::string& name) const {
  auto byName = [this](std::uint32_t i, std::string_view n) { return this->name(i) < n; };
  auto first = std::lower_bound(byName_.begin(), byName_.end(), std::string_view(name), byName);
  auto last = first;
  while (last != byName_.end() && this->name(*last) == name) ++last;
  if (first == last) throw entryError(name, "is missing");
  // Archive Utility never writes a name twice, and tools disagree on which copy counts, so a second one is an attack.
  if (last - first > 1) throw entryError(name, "appears more than once");
  const std::uint32_t index = *first;
  const ZipDirectoryEntry& entry = directory_.entries[index];
  if (entry.flags & kFlagEncrypted) throw entryError(name, "is encrypted");
  if (entry.method != kMethodStored && entry.method != kMethodDeflated)
    throw entryError(name, "uses an unsupported compression method (" + std::to_string(entry.method) + ")");
  return index;
}

// Where the local header of entry `index` really is. In a wrapped archive it
// is the recorded offset plus 2^32·k for the smallest k, no smaller than that of
// an earlier entry (entries are written in order), that puts a local header
// with the same name there, before the directory.
std::uint64_t ZipArchive::localHeaderOffset(std::uint32_t index) {
  const ZipDirectoryEntry& entry = directory_.entries[index];
  const std::string_view entryName = directory_.name(entry);
  std::vector<std::uint8_t> header(kLocalHeaderSize + entry.nameLength);
  auto headerAt = [&](std::uint64_t offset, bool matchName) {
    if (checkedAdd(offset, header.size()) > directory_.start) return false;
    if (file().read(offset, header.data(), header.size()) != header.size()) return false;
    if (loadLE32(header.data()) != kLocalHeader) return false;
    return !matchName || std::string_view(reinterpret_cast<const char*>(header.data()) + kLocalHeaderSize,
                                          entry.nameLength) == entryName;
  };
  if (!directory_.wrapped) {
    if (!headerAt(entry.localHeaderOffset, false))
      throw entryError(entryName, "is damaged: its data does not match its header");
    return entry.localHeaderOffset;
  }

  auto next = wraps_.lower_bound(index);
  const std::uint64_t lowest = next == wraps_.begin() ? 0 : std::prev(next)->second;
  const std::uint64_t highest = next == wraps_.end() ? directory_.start / k4GiB : next->second;
  for (std::uint64_t k = lowest; k <= highest; ++k) {
    const std::uint64_t offset = entry.localHeaderOffset + k * k4GiB;
    if (offset >= directory_.start) break;
    if (headerAt(offset, true)) {
      wraps_[index] = k;
      return offset;
    }
  }
  throw entryError(entryName, "is damaged: its data does not match its header");
}

std::pair<std::uint64_t, std::uint64_t> ZipArchive::locateData(std::uint32_t index) {
  const ZipDirectoryEntry& entry = directory_.entries[index];
  const std::string_view entryName = directory_.name(entry);
  const std::uint64_t offset = localHeaderOffset(index);
  std::array<std::uint8_t, kLocalHeaderSize> header{};
  file().read(offset, header.data(), header.size());
  ByteReader r(header);
  r.skip(26);
  const std::uint64_t nameLength = r.u16le(), extraLength = r.u16le();
  // The sizes in the local header may be zeros (data descriptors); the directory's are the ones that count.
  const std::uint64_t start = offset + kLocalHeaderSize + nameLength + extraLength;
  const std::uint64_t end = checkedAdd(start, entry.compressedSize);
  if (end > directory_.start) throw endsEarly(entryName);

  // Without ZIP64 records an entry of 4 GiB or more has its sizes wrapped too,
  // which shows as a gap of 4 GiB or more before the next entry.
  if (directory_.wrapped) {
    std::uint64_t following = directory_.start;
    if (index + 1 < directory_.entries.size()) {
      try {
        following = localHeaderOffset(index + 1);
      } catch (const ArchiveError&) {
        // A damaged neighbour is its own entry's problem, found if it is ever read.
      }
    }
    if (following >= end && following - end >= k4GiB)
      throw entryError(entryName, "is 4 GiB or larger, more than an archive without ZIP64 records can describe");
  }
  return {start, end};
}

void ZipArchive::claim(std::uint32_t index, std::uint64_t start, std::uint64_t end) {
  // Real archives never let two entries share bytes; an archive whose entries all
  // point at one huge record would otherwise inflate it once per entry.
  const std::string_view entryName = name(index);
  for (const ReadRange& other : readRanges_) {
    if (other.index != index && start < other.end && other.start < end)
      throw entryError(entryName, "shares its data with another entry");
  }
  readRanges_.push_back({index, start, end});
}

void ZipArchive::read(const std::string& name, const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
  readPrefix(name, [&sink](const std::uint8_t* data, std::size_t size) {
    sink(data, size);
    return true;
  });
}

namespace {

// Compressed bytes read in turn before the rest is read ahead, and the ring they are then read ahead into.
constexpr std::uint64_t kReadAheadAfter = 4 << 20;
constexpr std::size_t kReadAheadBlocks = 4;
constexpr std::size_t kReadAheadBlockBytes = 1 << 20;

// Buffers sized to the entry, up to a chunk: most entries read are a few kilobytes, and a chunk zeroed for
// each of them is page faults a small package's import pays for nothing.
std::size_t bufferFor(std::uint64_t bytes) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes, 1, kChunkSize));
}

// A deflated entry's compressed bytes, in order. A read that stops after a few
// kilobytes (the headers its reader wants) reads them in turn; one that goes
// on past kReadAheadAfter has the rest read on a thread of its own, so that
// the kernel's copy runs beside the inflating instead of on its thread.
class CompressedInput {
 public:
  CompressedInput(ArchiveFile file, std::uint64_t start, std::uint64_t end, std::string_view name)
      : file_(file), start_(start), end_(end), at_(start), name_(name), buffer_(bufferFor(end - start)) {}

  // The next piece, valid until the next call; empty at the end. ArchiveError when the archive ends early.
  Bytes next() {
    if (ring_) {
      if (holding_) ring_->release(0);
      holding_ = false;
      if (std::optional<Bytes> block = ring_->take(0)) {
        holding_ = true;
        return *block;
      }
      threads_->finish();  // the reading thread's failure, if it had one
      return {};
    }
    if (at_ - start_ >= kReadAheadAfter && end_ - at_ > kReadAheadBlockBytes && readAhead()) return next();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - at_));
    if (n > 0 && file_.read(at_, buffer_.data(), n) != n) throw endsEarly(name_);
    at_ += n;
    return Bytes(buffer_.data(), n);
  }

 private:
  // Starts the reading thread; false when there is none to be had, and reading goes on in turn.
  bool readAhead() {
    ring_.emplace(kReadAheadBlocks, kReadAheadBlockBytes, 1);
    threads_.emplace(*ring_);
    try {
      threads_->start([this] {
        for (std::uint64_t at = at_;;) {
          const std::span<std::uint8_t> block = ring_->nextBlock();
          if (block.empty()) return;  // the inflating side stopped
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end_ - at));
          if (n == 0) return ring_->close();
          if (file_.read(at, block.data(), n) != n) throw endsEarly(name_);
          at += n;
          ring_->publish(n);
        }
      });
    } catch (const ThreadStartError&) {
      threads_.reset();
      ring_.reset();
      return false;
    }
    return true;
  }

  ArchiveFile file_;
  std::uint64_t start_, end_, at_;  // at_: where reading in turn stands, and where reading ahead began
  std::string_view name_;
  std::vector<std::uint8_t> buffer_;
  std::optional<BlockRing> ring_;
  std::optional<RingThreads> threads_;  // after the ring, so that it stops its thread first
  bool holding_ = false;
};

}  // namespace

std::pair<std::uint64_t, std::uint64_t> ZipArchive::claimData(std::uint32_t index) {
  std::lock_guard lock(bookkeeping_);
  const std::pair<std::uint64_t, std::uint64_t> range = locateData(index);
  claim(index, range.first - kLocalHeaderSize,
        range.second);  // the local header's fixed part is a lower bound of its start
  return range;
}

ZipArchive::Streamed ZipArchive::stream(const std::string& name, const StreamTarget& target, bool checksum,
                                        const std::atomic<bool>* cancel) {
  const std::uint32_t index = checkedEntry(name);
  const ZipDirectoryEntry& entry = directory_.entries[index];
  const std::uint64_t declared = entry.size;
  {
    std::lock_guard lock(bookkeeping_);
    if (declared > kMaxExtractedBytes - extracted_)
      throw ArchiveError("The .ipa's app bundle files add up to more than 4 GiB, the most we unpack for one import.");
  }
  const auto [start, end] = claimData(index);

  Streamed streamed;
  auto emit = [&](std::size_t size) {
    if (size > declared - streamed.total) throw entryError(name, "is damaged: it inflates past its declared size");
    streamed.total += size;
    streamed.stopped = !target.took(size) || (cancel && cancel->load(std::memory_order_relaxed));
  };

  if (entry.method == kMethodStored) {
    std::uint32_t crc = 0;
    for (std::uint64_t at = start; at < end && !streamed.stopped;) {
      const std::span<std::uint8_t> space = target.space();
      if (space.empty()) {
        streamed.stopped = true;
        break;
      }
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(space.size(), end - at));
      if (file().read(at, space.data(), n) != n) throw endsEarly(name);
      at += n;
      if (checksum) crc = updateCrc32(crc, space.data(), n);
      emit(n);
    }
    if (checksum) streamed.crc = crc;
  } else {
    Inflater inflater(checksum);
    CompressedInput input(file(), start, end, name);
    Bytes in;
    // A call that fills its space may hold more output without more input (the end of a stored block, say).
    bool filledSpace = false;
    for (bool ended = false; !ended && !streamed.stopped;) {
      if (in.empty() && !filledSpace) {
        in = input.next();
        if (in.empty()) throw entryError(name, "is damaged: its compressed data cannot be inflated");
      }
      const std::span<std::uint8_t> space = target.space();
      if (space.empty()) {
        streamed.stopped = true;
        break;
      }
      const Inflater::Progress p = inflater.inflate(in.data(), in.size(), space.data(), space.size());
      if (p.damaged) throw entryError(name, "is damaged: its compressed data cannot be inflated");
      in = in.subspan(p.used);
      ended = p.ended;
      filledSpace = p.made == space.size();
      emit(p.made);
    }
    if (checksum) streamed.crc = inflater.crc();
  }
  // A cancelled read was never wanted: it unpacked nothing.
  if (!(cancel && cancel->load(std::memory_order_relaxed))) {
    std::lock_guard lock(bookkeeping_);
    extracted_ += streamed.total;
  }
  return streamed;
}

void ZipArchive::checkEnd(const std::string& name, Streamed streamed, std::uint32_t crc) const {
  const ZipDirectoryEntry& entry = directory_.entries[checkedEntry(name)];
  // Stopped before the end: what was not read cannot be checked.
  if (streamed.stopped && streamed.total < entry.size) return;
  if (streamed.total != entry.size) throw entryError(name, "is damaged: it is shorter than its declared size");
  if (crc != entry.crc) throw entryError(name, "is damaged: its checksum does not match its data");
}

void ZipArchive::readPrefix(const std::string& name, const std::function<bool(const std::uint8_t*, std::size_t)>& sink,
                            const std::atomic<bool>* cancel) {
  // A byte more than declared, so that an entry longer than it says is seen to be in the first inflate
  // (declared is at most kMaxExtractedBytes, so this cannot wrap).
  std::vector<std::uint8_t> output(bufferFor(declaredSize(name) + 1));
  const Streamed streamed = stream(name,
                                   {[&output] { return std::span<std::uint8_t>(output); },
                                    [&](std::size_t size) { return sink(output.data(), size); }},
                                   true, cancel);
  checkEnd(name, streamed, *streamed.crc);
}

void ZipArchive::extract(const std::string& name, int fd, std::uint64_t maxBytes) {
  consume(
      name, [fd](Bytes piece) { writeChunk(fd, piece.data(), piece.size()); }, maxBytes);
}

void ZipArchive::consume(const std::string& name, const std::function<void(Bytes)>& sink, std::uint64_t maxBytes) {
  // Refused before a byte is inflated: a small package must not fill the disk for a reader that would refuse it.
  if (declaredSize(name) > maxBytes)
    throw entryError(name, "is larger than " + std::to_string(maxBytes >> 20) + " MiB, the most its reader takes");
  auto inTurn = [&] { read(name, [&sink](const std::uint8_t* data, std::size_t size) { sink(Bytes(data, size)); }); };
  if (declaredSize(name) < kWriteBehindBytes) return inTurn();

  // A large entry is written behind: while the next blocks are read and
  // inflated, straight into the ring, one thread hands them to `sink` and, unless
  // the inflater computes it as it goes, another the CRC-32, so neither costs
  // time of its own.
  const bool crcBeside =
      directory_.entries[checkedEntry(name)].method == kMethodStored || !Inflater::kChecksumsAsItInflates;
  BlockRing ring(kWriteBehindBlocks, kWriteBehindBlockBytes, crcBeside ? 2 : 1);
  RingThreads threads(ring);
  std::uint32_t crcOfBlocks = 0;
  try {
    threads.start([&] { ring.read(0, sink); });
    if (crcBeside)
      threads.start([&] {
        ring.read(1,
                  [&crcOfBlocks](Bytes block) { crcOfBlocks = updateCrc32(crcOfBlocks, block.data(), block.size()); });
      });
  } catch (const ThreadStartError&) {
    threads.stop();
    return inTurn();  // no threads to be had: the same work, in turn
  }
  Streamed streamed;
  // A failed write (or sink) aborts the ring, which stops the read early; its failure is the one to report.
  threads.run([&] {
    std::span<std::uint8_t> block;  // the ring's block being filled, and how much of it is
    std::size_t filled = 0;
    const StreamTarget target{[&] {
                                if (block.empty()) block = ring.nextBlock();  // empty once the ring is aborted
                                return block.subspan(filled);
                              },
                              [&](std::size_t size) {
                                filled += size;
                                if (filled == block.size()) {
                                  ring.publish(filled);
                                  block = {};
                                  filled = 0;
                                }
                                return true;
                              }};
    streamed = stream(name, target, !crcBeside);
    if (filled > 0) ring.publish(filled);
    ring.close();
  });
  threads.finish();
  checkEnd(name, streamed, crcBeside ? crcOfBlocks : *streamed.crc);
}

namespace {

// How far from its end a tail is searched for, in compressed bytes, and the
// most it may decode (a signature takes a megabyte or two): beyond these the
// tail costs a good part of the whole, and holds twice its size in memory.
constexpr std::uint64_t kMaxTailInput = 16ull << 20;
constexpr std::size_t kMaxTailOutput = 24u << 20;
// The first try reaches this far before the wanted byte (compressed code rarely
// grows, so a compressed byte covers at least one byte of output).
constexpr std::uint64_t kTailSlack = std::uint64_t{256} * 1024;

}  // namespace

std::optional<ZipArchive::Tail> ZipArchive::readTail(const std::string& name, std::uint64_t from,
                                                     const std::atomic<bool>* cancel) {
  const std::uint32_t index = checkedEntry(name);
  const ZipDirectoryEntry& entry = directory_.entries[index];
  if (entry.method != kMethodDeflated || entry.size == 0) return std::nullopt;
  const auto [start, end] = claimData(index);
  from = std::min(from, entry.size);

  std::vector<std::uint8_t> input;
  for (std::uint64_t back = (entry.size - from) + kTailSlack;; back *= 2) {
    const std::uint64_t reach = std::min(back, end - start);
    if (reach > kMaxTailInput) return std::nullopt;
    input.resize(static_cast<std::size_t>(reach));
    if (file().read(end - reach, input.data(), input.size()) != input.size()) throw endsEarly(name);
    // Most bit positions are refused within a few steps; a budget bounds the hostile rest.
    std::uint64_t budget = 64 * reach + (1u << 20), startBit = 0;
    const bool whole = reach == end - start;
    // From the entry's start a single block is the whole stream; elsewhere a lone block is too easily a false start.
    bool tooLarge = false;
    std::optional<WindowlessOutput> out =
        inflateFromFirstBoundary(input, kMaxTailOutput, budget, startBit, whole ? 1 : 2, &tooLarge, cancel);
    if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
    if (tooLarge) return std::nullopt;
    if (out && out->bytes.size() <= entry.size && entry.size - out->bytes.size() <= from) {
      Tail tail;
      tail.start = entry.size - out->bytes.size();
      tail.bytes = std::move(out->bytes);
      tail.unknown = std::move(out->unknown);
      return tail;
    }
    if (whole) return std::nullopt;
  }
}

namespace {

// An entry's bytes in place in the archive.
class StoredEntry final : public ByteSource {
 public:
  StoredEntry(ArchiveFile file, std::uint64_t start, std::uint64_t size) : file_(file), start_(start), size_(size) {}
  std::uint64_t size() const override { return size_; }

 protected:
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (file_.read(start_ + offset, out.data(), out.size()) != out.size()) throw FormatError("the archive ends early");
  }

 private:
  ArchiveFile file_;
  std::uint64_t start_, size_;
};

}  // namespace

std::unique_ptr<ByteSource> ZipArchive::storedData(const std::string& name) {
  const std::uint32_t index = checkedEntry(name);
  const ZipDirectoryEntry& entry = directory_.entries[index];
  if (entry.method != kMethodStored) return nullptr;
  std::lock_guard lock(bookkeeping_);
  auto [start, end] = locateData(index);
  if (entry.compressedSize > entry.size) throw entryError(name, "is damaged: it inflates past its declared size");
  if (entry.compressedSize < entry.size) throw entryError(name, "is damaged: it is shorter than its declared size");
  claim(index, start - kLocalHeaderSize, end);
  return std::make_unique<StoredEntry>(file(), start, entry.size);
}

}  // namespace feedsmith
