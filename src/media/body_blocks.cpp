// The block pool and the bodies held in it; see body_blocks.h.
#include "media/body_blocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace feedsmith {

// Blocks are pointers into these slabs, so each body must be gone before its pool.
BlockPool::~BlockPool() {
  for (void* slab : slabs_) std::free(slab);
}

std::vector<BlockPool::Block> BlockPool::take(std::size_t count) {
  std::vector<Block> blocks;
  std::lock_guard lock(mutex_);
  // left_ also counts blocks not carved yet, so the budget is checked before any slab is
  // allocated.
  if (count == 0 || count > left_) return blocks;
  while (free_.size() < count) {
    // Without a slab the pool is smaller than it was asked to be, which only sends more bodies to files.
    void* slab = std::aligned_alloc(kSlabBytes, kSlabBytes);
    if (slab == nullptr) return blocks;
    slabs_.push_back(slab);
    // Carved from the top down, so the tail handed out first holds the slab's lowest addresses: a
    // first take of 2 gets blocks 1 and 0 of 8.
    for (std::size_t at = kSlabBytes; at >= kBlockBytes; at -= kBlockBytes)
      free_.push_back(static_cast<Block>(slab) + at - kBlockBytes);
  }
  left_ -= count;
  blocks.assign(free_.end() - static_cast<std::ptrdiff_t>(count), free_.end());
  free_.resize(free_.size() - count);
  return blocks;
}

void BlockPool::give(std::vector<Block>& blocks) {
  std::lock_guard lock(mutex_);
  left_ += blocks.size();
  // Returned blocks join the tail, where the next take() finds them first, their memory already
  // touched.
  free_.insert(free_.end(), blocks.begin(), blocks.end());
  blocks.clear();
}

HeldBody::HeldBody(HeldBody&& other) noexcept
    : pool_(other.pool_), blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {
  other.blocks_.clear();
}

HeldBody& HeldBody::operator=(HeldBody&& other) noexcept {
  if (this != &other) {
    // The old blocks must go back before pool_ is overwritten, since they belong to the old pool.
    release();
    pool_ = other.pool_;
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool HeldBody::reserve(std::size_t bytes) {
  const std::size_t room = blocks_.size() * BlockPool::kBlockBytes - size_;
  if (bytes <= room) return true;
  if (pool_ == nullptr) return false;
  // Rounds up to whole blocks: 300,000 bytes into an empty body take 2.
  const std::size_t more = (bytes - room + BlockPool::kBlockBytes - 1) / BlockPool::kBlockBytes;
  std::vector<BlockPool::Block> taken = pool_->take(more);
  if (taken.empty()) return false;
  blocks_.insert(blocks_.end(), taken.begin(), taken.end());
  return true;
}

bool HeldBody::append(Bytes piece) {
  if (!reserve(piece.size())) return false;
  std::size_t done = 0;
  while (done < piece.size()) {
    const std::size_t at = size_ % BlockPool::kBlockBytes;
    // Stops at the block's end: with 262,000 bytes held, a 1,000-byte piece is split into 144 and
    // 856.
    const std::size_t n = std::min(piece.size() - done, BlockPool::kBlockBytes - at);
    std::memcpy(blocks_[size_ / BlockPool::kBlockBytes] + at, piece.data() + done, n);
    done += n;
    size_ += n;
  }
  return true;
}

void HeldBody::release() {
  if (pool_ != nullptr && !blocks_.empty()) pool_->give(blocks_);
  blocks_.clear();
  size_ = 0;
}

}  // namespace feedsmith
