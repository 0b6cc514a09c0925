// Recording and looking up kept byte ranges; see byte_ranges.h.
#include "util/byte_ranges.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace feedsmith {

void ByteRanges::append(std::uint64_t start, std::uint64_t end) {
  if (end <= start) return;
  if (!ranges_.empty() && start < ranges_.back().end) throw std::logic_error("byte ranges appended out of order");
  if (!ranges_.empty() && start == ranges_.back().end) {
    ranges_.back().end = end;
    return;
  }
  ranges_.push_back({start, end});
}

bool ByteRanges::covers(std::uint64_t start, std::uint64_t end) const {
  if (end <= start) return true;
  // The last range that starts at or before `start`: as the ranges never meet, it alone can hold all of them.
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), start,
                                [](std::uint64_t at, const ByteRange& range) { return at < range.start; });
  if (after == ranges_.begin()) return false;
  return std::prev(after)->end >= end;
}

std::uint64_t ByteRanges::keptRunBefore(std::uint64_t end) const {
  if (end == 0) return 0;
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), end - 1,
                                [](std::uint64_t at, const ByteRange& range) { return at < range.start; });
  if (after == ranges_.begin() || std::prev(after)->end < end) return end;
  return std::prev(after)->start;
}

std::uint64_t ByteRanges::size() const {
  std::uint64_t total = 0;
  for (const ByteRange& range : ranges_) total += range.end - range.start;
  return total;
}

}  // namespace feedsmith
