// Bodies held in the pool's blocks: bytes kept exactly across block edges, the
// pool's size respected, and blocks passed on once a body goes.
#include "media/body_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace feedsmith {
namespace {

constexpr std::size_t kBlock = BlockPool::kBlockBytes;

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed) ^ (i >> 11));
  return bytes;
}

std::vector<std::uint8_t> contents(const HeldBody& body) {
  std::vector<std::uint8_t> out;
  body.forEachPiece([&](Bytes piece) { out.insert(out.end(), piece.begin(), piece.end()); });
  return out;
}

TEST(HeldBody, KeepsEveryByteInOrderWhateverThePieces) {
  const struct {
    std::size_t size, piece;
  } cases[] = {{1, 1}, {kBlock, kBlock}, {kBlock + 1, 7}, {3 * kBlock - 5, kBlock + 3}, {2 * kBlock, 1000}};
  BlockPool pool(4 * kBlock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<std::uint8_t> bytes = pattern(c.size, static_cast<std::uint8_t>(c.piece));
    HeldBody body(pool);
    for (std::size_t at = 0; at < bytes.size(); at += c.piece)
      ASSERT_TRUE(body.append(Bytes(bytes.data() + at, std::min(c.piece, bytes.size() - at))));
    EXPECT_EQ(body.size(), bytes.size());
    EXPECT_EQ(contents(body), bytes);
  }
}

TEST(HeldBody, ThePoolIsTheBudgetAndBlocksComeBack) {
  BlockPool pool(4 * kBlock + kBlock / 2);  // four whole blocks
  const std::vector<std::uint8_t> bytes = pattern(2 * kBlock + 1, 3);
  HeldBody first(pool);
  ASSERT_TRUE(first.reserve(bytes.size()));
  ASSERT_TRUE(first.append(bytes));
  // The first holds three; one is left: a body that needs a second gets none, and what it held stays as it was.
  HeldBody second(pool);
  ASSERT_TRUE(second.append(Bytes(bytes.data(), 10)));
  EXPECT_FALSE(second.append(Bytes(bytes.data(), kBlock)));
  EXPECT_EQ(contents(second), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
  EXPECT_FALSE(HeldBody(pool).reserve(1));

  // Moved, the blocks go with the body; released, they serve the next one.
  HeldBody moved = std::move(first);
  EXPECT_EQ(contents(moved), bytes);
  moved.release();
  second.release();
  HeldBody third(pool);
  EXPECT_TRUE(third.reserve(4 * kBlock));
  EXPECT_FALSE(HeldBody(pool).reserve(1));
  // Without a pool nothing is held.
  EXPECT_FALSE(HeldBody().append(Bytes(bytes.data(), 1)));
}

}  // namespace
}  // namespace feedsmith
