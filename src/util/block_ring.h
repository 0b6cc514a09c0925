// A fixed ring of byte blocks between one producing thread and a few reading
// threads, so that producing bytes (a transfer, the kernel's copy of a file)
// and using them (hashing, writing) run side by side instead of in turn.
//
// Every reader is handed every block, in order; a block is reused only once
// all readers have had it, so memory is the ring's whatever the length of the
// stream. Either side may give up: abort() wakes the other and ends its wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "util/byte_reader.h"

namespace feedsmith {

class BlockRing {
 public:
  BlockRing(std::size_t blocks, std::size_t blockBytes, int readers);

  // The producer's side. Copies `piece` into the blocks, publishing each one
  // as it fills; false once the ring was aborted.
  bool push(Bytes piece);
  // Or fills blocks itself: the next block to fill, whole (empty once the
  // ring was aborted), then publish() with the bytes it put there. Not to be
  // mixed with push() on a part-filled block.
  std::span<std::uint8_t> nextBlock();
  void publish(std::size_t length);
  // No more bytes come; a part-filled block from push() is published first.
  void close();

  // Either side: stop, and wake whoever waits.
  void abort();

  // A reader's side: hands reader `reader` (0 to readers - 1) every block in
  // order until the ring is closed and drained, or aborted.
  void read(int reader, const std::function<void(Bytes)>& use);
  // Or one block at a time: the next block for `reader`, nothing once the
  // ring is closed and drained, or aborted; it stays the reader's until release().
  std::optional<Bytes> take(int reader);
  void release(int reader);

 private:
  std::size_t slowest() const;
  void publishLocked(std::size_t length);

  const std::size_t blockBytes_;
  std::vector<std::vector<std::uint8_t>> blocks_;
  std::vector<std::size_t> lengths_;
  std::size_t fill_ = 0;  // bytes in the block push() is filling; only the producer touches it
  std::size_t produced_ = 0;
  std::vector<std::size_t> consumed_;
  bool closed_ = false, aborted_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace feedsmith
