// The ring between a producer and its readers: every reader sees every byte in
// order however the pieces fall across blocks and however often the ring wraps,
// and a side that gives up releases the other instead of leaving it waiting.
#include "util/block_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace feedsmith {
namespace {

constexpr std::size_t kBlocks = 3, kBlockBytes = 16;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

Bytes asBytes(const std::string& text) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Reads every block of `ring` as reader `index` into `out`, on a thread of its own.
std::thread collect(BlockRing& ring, int index, std::string& out) {
  return std::thread([&ring, index, &out] {
    ring.read(index, [&out](Bytes block) { out.append(reinterpret_cast<const char*>(block.data()), block.size()); });
  });
}

// The same, taking one block at a time.
std::thread collectTaking(BlockRing& ring, int index, std::string& out) {
  return std::thread([&ring, index, &out] {
    while (std::optional<Bytes> block = ring.take(index)) {
      out.append(reinterpret_cast<const char*>(block->data()), block->size());
      ring.release(index);
    }
  });
}

TEST(BlockRing, EveryReaderGetsEveryByteInOrder) {
  const std::string stream = pattern(20 * kBlockBytes + 5);  // wraps the ring several times
  const std::size_t pieceSizes[] = {1, 5, kBlockBytes - 1, kBlockBytes, kBlockBytes + 1, 7 * kBlockBytes};
  for (std::size_t piece : pieceSizes) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    BlockRing ring(kBlocks, kBlockBytes, 3);
    std::string first, second, third;
    std::thread a = collect(ring, 0, first), b = collect(ring, 1, second), c = collectTaking(ring, 2, third);
    for (std::size_t at = 0; at < stream.size(); at += piece) ASSERT_TRUE(ring.push(asBytes(stream.substr(at, piece))));
    ring.close();
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(first, stream);
    EXPECT_EQ(second, stream);
    EXPECT_EQ(third, stream);
  }
}

TEST(BlockRing, AProducerFillsBlocksItself) {
  const std::string stream = pattern(10 * kBlockBytes);
  BlockRing ring(kBlocks, kBlockBytes, 1);
  std::string seen;
  std::thread reader = collect(ring, 0, seen);
  // Blocks of uneven fill, as reads that come back short.
  for (std::size_t at = 0, turn = 0; at < stream.size(); ++turn) {
    std::span<std::uint8_t> block = ring.nextBlock();
    ASSERT_EQ(block.size(), kBlockBytes);
    const std::size_t n = std::min(stream.size() - at, turn % 2 ? kBlockBytes : 5);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, block.begin());
    ring.publish(n);
    at += n;
  }
  ring.close();
  reader.join();
  EXPECT_EQ(seen, stream);
}

TEST(BlockRing, GivingUpReleasesTheOtherSide) {
  // A reader gives up: the producer, waiting on a full ring, is told so, and the other reader ends.
  {
    BlockRing ring(kBlocks, kBlockBytes, 2);
    std::string kept;
    std::thread steady = collect(ring, 0, kept);
    std::thread quitter([&ring] {
      int blocks = 0;
      ring.read(1, [&](Bytes) {
        if (++blocks == 2) ring.abort();
      });
    });
    const std::string block = pattern(kBlockBytes);
    bool accepted = true;
    for (int i = 0; i < 1000 && accepted; ++i) accepted = ring.push(asBytes(block));
    EXPECT_FALSE(accepted);
    steady.join();
    quitter.join();
    EXPECT_LE(kept.size(), (kBlocks + 2) * kBlockBytes);
  }
  // The producer gives up: a reader waiting for the next block ends.
  {
    BlockRing ring(kBlocks, kBlockBytes, 1);
    std::string seen;
    std::thread reader = collect(ring, 0, seen);
    ASSERT_TRUE(ring.push(asBytes(pattern(kBlockBytes))));
    ring.abort();
    reader.join();
    EXPECT_TRUE(ring.nextBlock().empty());
  }
}

}  // namespace
}  // namespace feedsmith
