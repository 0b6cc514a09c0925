// Block storage; see arena.h.
#include "util/json/arena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace feedsmith::json {
namespace {

// Blocks grow with the document, so a small one stays small and a large one takes few blocks.
constexpr std::size_t kFirstBlock = std::size_t{16} * 1024;
constexpr std::size_t kLargestBlock = std::size_t{4} * 1024 * 1024;

std::size_t aligned(std::size_t bytes, std::size_t alignment) { return (bytes + alignment - 1) & ~(alignment - 1); }

}  // namespace

void* Arena::take(std::size_t bytes, std::size_t alignment) {
  bytes = std::max<std::size_t>(bytes, 1);
  // Blocks start aligned to 8, so the padding to reach `alignment` is what `next_` lacks of it.
  const std::size_t pad = aligned(static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(next_)), alignment) -
                          static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(next_));
  if (left_ >= pad && bytes <= left_ - pad) {
    next_ += pad;
    left_ -= pad;
  } else {
    const std::size_t grown = std::min(kLargestBlock, std::max(kFirstBlock, capacity_ / 2));
    // What does not fit a block gets one of its own; the current block stays in use for what follows.
    const std::size_t size = std::max(aligned(bytes, 8), grown);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    capacity_ += size;
    if (size - bytes < left_) {
      return blocks_.back().get();
    }
    next_ = blocks_.back().get();
    left_ = size;
  }
  void* out = next_;
  next_ += bytes;
  left_ -= bytes;
  return out;
}

std::string_view Arena::copy(std::string_view text) {
  if (text.empty()) return {};
  auto* out = static_cast<char*>(take(text.size(), 1));
  std::memcpy(out, text.data(), text.size());
  return {out, text.size()};
}

}  // namespace feedsmith::json
