// Memory for screenshot bodies while they wait to be measured: a pool of
// fixed-size blocks, taken by the transfers and given back by the workers.
//
// A body held as one buffer of its own was mapped, faulted in page by page and
// unmapped again for every screenshot: 200 phone-sized screenshots touched
// 520 MB of fresh memory on the transfer thread, which cost more than their
// transfers. The pool's blocks are allocated once, the first time they are
// needed, and then passed from body to body, so a run touches no more memory
// than the pool's size whatever the number of screenshots. The pool's size is
// the budget: a body that finds no blocks left goes to a file instead. Blocks
// are carved from 2 MiB slabs. (Asking for huge pages for them made runs
// slower on virtual machines, whose fresh huge pages cost more than the
// faults they save.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "util/byte_reader.h"

namespace feedsmith {

class BlockPool {
 public:
  // Small enough that a body wastes little of its last block, large enough
  // that taking and giving them back is rare.
  static constexpr std::size_t kBlockBytes = std::size_t(256) << 10;
  static constexpr std::size_t kSlabBytes = std::size_t(2) << 20;
  using Block = std::uint8_t*;

  explicit BlockPool(std::size_t bytes) : left_(bytes / kBlockBytes) {}
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // `count` blocks at once, or none when fewer are left.
  std::vector<Block> take(std::size_t count);
  void give(std::vector<Block>& blocks);

 private:
  std::mutex mutex_;
  std::vector<void*> slabs_;
  std::vector<Block> free_;  // carved from a slab and not taken
  std::size_t left_;         // blocks that may still be taken, carved or not
};

// A body in the pool's blocks, filled in order; gives them back when it goes.
class HeldBody {
 public:
  HeldBody() = default;
  explicit HeldBody(BlockPool& pool) : pool_(&pool) {}
  ~HeldBody() { release(); }
  HeldBody(HeldBody&& other) noexcept;
  HeldBody& operator=(HeldBody&& other) noexcept;
  HeldBody(const HeldBody&) = delete;
  HeldBody& operator=(const HeldBody&) = delete;

  // Room for `bytes` more, in blocks from the pool; false when the pool has not enough left.
  bool reserve(std::size_t bytes);
  // Appends `piece`, taking blocks as needed; false (and nothing appended) when the pool runs out.
  bool append(Bytes piece);
  std::size_t size() const { return size_; }
  // The bytes held, block by block, in order.
  template <typename F>
  void forEachPiece(F&& f) const {
    std::size_t left = size_;
    for (const BlockPool::Block& block : blocks_) {
      if (left == 0) break;
      const std::size_t n = left < BlockPool::kBlockBytes ? left : BlockPool::kBlockBytes;
      f(Bytes(block, n));
      left -= n;
    }
  }
  // Gives every block back to the pool; the body is then empty.
  void release();

 private:
  BlockPool* pool_ = nullptr;
  std::vector<BlockPool::Block> blocks_;
  std::size_t size_ = 0;
};

}  // namespace feedsmith
