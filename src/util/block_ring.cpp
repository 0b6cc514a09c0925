// The ring of blocks; see block_ring.h.
#include "util/block_ring.h"

#include <algorithm>
#include <cstring>

namespace feedsmith {

// The storage is allocated once and never resized, so the spans handed out keep pointing at live
// memory. There must be at least one reader, as slowest() dereferences the minimum of consumed_.
BlockRing::BlockRing(std::size_t blocks, std::size_t blockBytes, int readers)
    : blockBytes_(blockBytes),
      blocks_(blocks, std::vector<std::uint8_t>(blockBytes)),
      lengths_(blocks, 0),
      consumed_(static_cast<std::size_t>(readers), 0) {}

std::size_t BlockRing::slowest() const { return *std::min_element(consumed_.begin(), consumed_.end()); }

std::span<std::uint8_t> BlockRing::nextBlock() {
  std::unique_lock lock(mutex_);
  // produced_ and consumed_ count blocks since the start and never wrap to an index. With 4
  // blocks, produced_ 6 and slowest() 2, the ring is full; once the slowest reader reaches 3, slot
  // 6 % 4 = 2 is free again.
  changed_.wait(lock, [this] { return aborted_ || produced_ - slowest() < blocks_.size(); });
  if (aborted_) return {};
  return blocks_[produced_ % blocks_.size()];
}

void BlockRing::publish(std::size_t length) {
  std::lock_guard lock(mutex_);
  publishLocked(length);
}

// The caller holds mutex_, which is not recursive; close() needs this form to publish the last
// block and set closed_ under one lock.
void BlockRing::publishLocked(std::size_t length) {
  lengths_[produced_ % blocks_.size()] = length;
  ++produced_;
  changed_.notify_all();
}

bool BlockRing::push(Bytes piece) {
  while (!piece.empty()) {
    // Until publish() advances produced_ this returns the same block, so fill_ stays a valid
    // offset into it. With 4-byte blocks and fill_ 3, a 6-byte piece is split 1, 4, 1 and leaves
    // fill_ at 1.
    std::span<std::uint8_t> block = nextBlock();
    if (block.empty()) return false;
    const std::size_t take = std::min(piece.size(), blockBytes_ - fill_);
    std::memcpy(block.data() + fill_, piece.data(), take);
    fill_ += take;
    piece = piece.subspan(take);
    if (fill_ == blockBytes_) {
      publish(fill_);
      fill_ = 0;
    }
  }
  return true;
}

void BlockRing::close() {
  std::lock_guard lock(mutex_);
  if (fill_ > 0) publishLocked(fill_);
  fill_ = 0;
  closed_ = true;
  changed_.notify_all();
}

void BlockRing::abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  changed_.notify_all();
}

void BlockRing::read(int reader, const std::function<void(Bytes)>& use) {
  while (std::optional<Bytes> block = take(reader)) {
    use(*block);
    release(reader);
  }
}

std::optional<Bytes> BlockRing::take(int reader) {
  // Read before locking: only release() for this same reader changes the entry, so one reader's
  // take() and release() must not overlap.
  const std::size_t consumed = consumed_[static_cast<std::size_t>(reader)];
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return aborted_ || consumed < produced_ || closed_; });
  // Without an abort, equal counts here mean closed and drained. An abort wins even when published
  // blocks are still unread.
  if (aborted_ || consumed == produced_) return std::nullopt;
  const std::size_t index = consumed % blocks_.size();
  return Bytes(blocks_[index].data(), lengths_[index]);
}

void BlockRing::release(int reader) {
  std::lock_guard lock(mutex_);
  ++consumed_[static_cast<std::size_t>(reader)];
  changed_.notify_all();
}

}  // namespace feedsmith
