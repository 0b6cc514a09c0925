// Keeping what the colour lookup reads of a catalogue as it streams by; see unzip_catalog.h.
#include "bundle/unzip_catalog.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bundle/sparse_file.h"
#include "formats/catalog/asset_catalog.h"
#include "formats/catalog/bom_store.h"
#include "formats/zip/inflater.h"
#include "util/byte_reader.h"
#include "util/byte_source.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

// The lookup reads blocks whole up to this length (a colour value is at most
// 64 KiB, nodes are 4 KiB in practice) and of longer ones a prefix: a tree's
// header, the catalogue header's tag, a rendition key (two bytes an attribute).
constexpr std::uint64_t kWholeBlock = 64 << 10;
constexpr std::uint64_t kBlockPrefix = 256;
constexpr std::uint64_t kStoreHeader = 32;
// How many times the end is decoded from further back while a table byte depends on what came before.
constexpr int kMaxTailSteps = 6;

// Thrown through the lookup (it is not a std::exception, which it catches) when it reads bytes not kept.
struct NotKept {};

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Sorted, disjoint ranges of the entry and their bytes once they have streamed by.
class KeptBytes final : public ByteSource {
 public:
  // `ranges` as [start, end) pairs, in any order, overlapping or not, within `size`.
  KeptBytes(std::uint64_t size, Ranges ranges) : size_(size) {
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t start = 0, end = 0;
    for (const auto& [from, to] : ranges) {
      if (from >= to) continue;
      if (end > start && from <= end) {
        end = std::max(end, to);
        continue;
      }
      if (end > start) add(start, end);
      start = from;
      end = to;
    }
    if (end > start) add(start, end);
  }

  std::uint64_t size() const override { return size_; }
  std::uint64_t keptBytes() const { return kept_; }

  // Copies the streamed bytes at `offset` into the ranges they meet.
  void fill(std::uint64_t offset, const std::uint8_t* data, std::size_t n) {
    const std::uint64_t end = offset + n;
    auto it = ranges_.upper_bound(offset);
    if (it != ranges_.begin()) --it;
    for (; it != ranges_.end() && it->first < end; ++it) {
      const std::uint64_t from = std::max(it->first, offset), to = std::min(it->first + it->second.size(), end);
      if (from < to) std::memcpy(it->second.data() + (from - it->first), data + (from - offset), to - from);
    }
  }

  void writeTo(int fd) const { writeSparseFile(fd, size_, ranges_); }

 protected:
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    auto it = ranges_.upper_bound(offset);
    if (it == ranges_.begin()) throw NotKept{};
    --it;
    if (offset + out.size() > it->first + it->second.size()) throw NotKept{};
    std::memcpy(out.data(), it->second.data() + (offset - it->first), out.size());
  }

 private:
  void add(std::uint64_t start, std::uint64_t end) {
    ranges_[start] = std::vector<std::uint8_t>(static_cast<std::size_t>(end - start));
    kept_ += end - start;
  }

  std::uint64_t size_;
  KeptRanges ranges_;
  std::uint64_t kept_ = 0;
};

// What the plan reads: the entry's first bytes, and its end decoded on its own
// where that was done (only its bytes that copy nothing from before it), and
// which ranges were read. Planning only: these end bytes may come from a false
// start, so nothing read here is trusted beyond choosing what to keep.
class PlanBytes final : public ByteSource {
 public:
  PlanBytes(std::uint64_t size, std::vector<std::uint8_t> head) : size_(size), head_(std::move(head)) {}
  std::uint64_t size() const override { return size_; }
  const std::optional<ZipArchive::Tail>& tail() const { return tail_; }
  void setTail(ZipArchive::Tail tail) { tail_ = std::move(tail); }
  const Ranges& reads() const { return reads_; }

 protected:
  void readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    reads_.emplace_back(offset, offset + out.size());
    if (offset + out.size() <= head_.size()) {
      std::memcpy(out.data(), head_.data() + offset, out.size());
      return;
    }
    if (!tail_ || offset < tail_->start) throw NotKept{};
    const auto first = static_cast<std::ptrdiff_t>(offset - tail_->start);
    const auto last = first + static_cast<std::ptrdiff_t>(out.size());
    if (std::find(tail_->unknown.begin() + first, tail_->unknown.begin() + last, std::uint8_t{1}) !=
        tail_->unknown.begin() + last)
      throw NotKept{};
    std::copy(tail_->bytes.begin() + first, tail_->bytes.begin() + last, out.begin());
  }

 private:
  std::uint64_t size_;
  std::vector<std::uint8_t> head_;
  std::optional<ZipArchive::Tail> tail_;
  mutable Ranges reads_;
};

// Where the store's header says its tables start, when that lies beyond the head.
std::optional<std::uint64_t> tablesBeyondHead(const PlanBytes& plan, std::uint64_t head) {
  if (plan.size() < kStoreHeader) return std::nullopt;
  const std::vector<std::uint8_t> header = plan.read(0, kStoreHeader);
  ByteReader r(header);
  r.skip(16);
  const std::uint64_t table = r.u32be();
  r.skip(4);
  const std::uint64_t variables = r.u32be();
  std::optional<std::uint64_t> from;
  for (std::uint64_t offset : {table, variables})
    if (offset >= head && offset < plan.size()) from = std::min(from.value_or(offset), offset);
  return from;
}

// The ranges to keep beyond the head and the tail: what the plan read and
// what the lookup can read of each block the table names. Only what the plan
// read when the bytes are not a BOM store or its header or tables are damaged
// (the lookup then ends on those); nothing at all when the plan cannot be
// made: the tables are neither in the head nor decodable from the end, or
// their blocks need more than the bound.
std::optional<Ranges> planBlocks(ZipArchive& archive, const std::string& name, std::uint64_t size,
                                 const CatalogCaptureLimits& limits) {
  std::vector<std::uint8_t> head;
  const auto headBytes = static_cast<std::size_t>(std::min(limits.head, size));
  archive.readPrefix(name, [&](const std::uint8_t* data, std::size_t n) {
    head.insert(head.end(), data, data + std::min(n, headBytes - head.size()));
    return head.size() < headBytes;
  });
  PlanBytes plan(size, std::move(head));

  if (std::optional<std::uint64_t> from = tablesBeyondHead(plan, limits.head))
    if (std::optional<ZipArchive::Tail> tail = archive.readTail(name, *from)) plan.setTail(std::move(*tail));
  for (int step = 1;; ++step) {
    try {
      Ranges ranges = plan.reads();
      std::optional<BomStore> store = openBomStore(plan);
      ranges = plan.reads();
      if (!store) return ranges;
      std::uint64_t total = 0;
      for (std::size_t id = 1; id < store->blocks.size(); ++id) {
        const BomBlockRange& block = store->blocks[id];
        if (block.length == 0 || block.offset >= size) continue;
        const std::uint64_t length = block.length <= kWholeBlock ? block.length : kBlockPrefix;
        const std::uint64_t end = std::min<std::uint64_t>(size, std::uint64_t{block.offset} + length);
        total += end - block.offset;
        if (total > limits.blocks) return std::nullopt;
        ranges.emplace_back(block.offset, end);
      }
      return ranges;
    } catch (const FormatError&) {
      // Damage the lookup meets in what the plan read (or not at all: a tail decoded from a false start).
      return plan.reads();
    } catch (const NotKept&) {
      // A table byte copies from before the decoded end: decode it from twice as far back.
      const std::optional<ZipArchive::Tail>& tail = plan.tail();
      if (!tail || tail->start == 0 || step >= kMaxTailSteps) return std::nullopt;
      const std::uint64_t span = size - tail->start;
      std::optional<ZipArchive::Tail> further = archive.readTail(name, tail->start > span ? tail->start - span : 0);
      if (!further || further->start >= tail->start) return std::nullopt;
      plan.setTail(std::move(*further));
    }
  }
}

// Runs the lookup over what was kept: false when it read beyond it. Its
// outcome is not needed here: the import's own lookup over the file has it.
bool lookupStaysWithin(const KeptBytes& kept, std::string_view colorName) {
  try {
    namedColorFromCatalog(kept, colorName);
  } catch (const FormatError&) {
    // Damage, found within what was kept: the import reports it.
  } catch (const NotKept&) {
    return false;
  }
  return true;
}

CatalogUnpacking writeWhole(ZipArchive& archive, const std::string& name, int fd, std::uint64_t maxBytes) {
  archive.extract(name, fd, maxBytes);
  return CatalogUnpacking::whole;
}

}  // namespace

CatalogUnpacking unpackCatalog(ZipArchive& archive, const std::string& name, int fd, std::string_view colorName,
                               std::uint64_t maxBytes, const CatalogCaptureLimits& limits) {
  const std::uint64_t size = archive.declaredSize(name);
  // Small ones cost nothing to write; stored ones are read at their offsets by nobody else but the file.
  if (size > maxBytes || size <= limits.head + limits.tail || archive.storedData(name))
    return writeWhole(archive, name, fd, maxBytes);

  std::optional<Ranges> ranges = planBlocks(archive, name, size, limits);
  if (!ranges) return writeWhole(archive, name, fd, maxBytes);
  ranges->emplace_back(0, limits.head);
  ranges->emplace_back(size - limits.tail, size);
  KeptBytes kept(size, std::move(*ranges));

  // Keeping costs little beside the inflating: in turn where ISA-L computes the CRC-32 as it inflates (a
  // thread and its ring would only add 8 MiB), else on a thread, the CRC-32 on another beside it.
  std::uint64_t streamed = 0;
  const auto keep = [&](Bytes piece) {
    kept.fill(streamed, piece.data(), piece.size());
    streamed += piece.size();
  };
  if (Inflater::kChecksumsAsItInflates)
    archive.read(name, [&](const std::uint8_t* data, std::size_t n) { keep(Bytes(data, n)); });
  else archive.consume(name, keep, maxBytes);
  if (!lookupStaysWithin(kept, colorName)) {
    startOver(fd);
    return writeWhole(archive, name, fd, maxBytes);
  }
  kept.writeTo(fd);
  return CatalogUnpacking::captured;
}

}  // namespace feedsmith
