// Decoding the end of a deflate stream without its window, against zlib's own
// compressor and a full inflate: every byte it calls known must be the byte a
// full inflate gives at that place, through blocks of every kind, copies that
// reach back past the start, and searches that meet false block starts.
#include "formats/zip/windowless_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace feedsmith {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Code-like bytes: runs of random bytes with copies of earlier runs, near and far.
Bytes codeLike(std::size_t size, std::uint64_t seed) {
  Bytes out;
  out.reserve(size);
  std::uint64_t state = seed;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  while (out.size() < size) {
    const std::size_t run = 8 + next() % 120;
    if (out.size() > 70000 && next() % 3 != 0) {
      const std::size_t back = 1 + next() % 65536, from = out.size() - back;
      for (std::size_t i = 0; i < run && out.size() < size; ++i) out.push_back(out[from + i]);
    } else {
      for (std::size_t i = 0; i < run && out.size() < size; ++i) out.push_back(static_cast<std::uint8_t>(next() % 40));
    }
  }
  return out;
}

struct Compressed {
  Bytes stream;
  std::size_t boundaryByte = 0;    // where a block starts, after a flush
  std::size_t boundaryOutput = 0;  // how many bytes came before it
};

// Raw deflate of `data`, flushed with `flush` once at `flushAt` so a block starts on a byte there.
Compressed compress(const Bytes& data, int level, int strategy, std::size_t flushAt, int flush) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  Compressed out;
  out.stream.resize(deflateBound(&z, data.size()) + 64);
  z.next_out = out.stream.data();
  z.avail_out = static_cast<uInt>(out.stream.size());
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(flushAt);
  if (flushAt > 0) {
    EXPECT_EQ(deflate(&z, flush), Z_OK);
  }
  out.boundaryByte = z.total_out;
  out.boundaryOutput = flushAt;
  z.avail_in = static_cast<uInt>(data.size() - flushAt);
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.stream.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Every byte called known is the original's; returns how many are unknown.
std::size_t expectKnownBytesMatch(const WindowlessOutput& out, const Bytes& original) {
  EXPECT_LE(out.bytes.size(), original.size());
  const std::size_t start = original.size() - out.bytes.size();
  std::size_t unknown = 0, wrong = 0;
  for (std::size_t i = 0; i < out.bytes.size(); ++i) {
    if (out.unknown[i]) ++unknown;
    else if (out.bytes[i] != original[start + i]) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  return unknown;
}

TEST(WindowlessInflate, DecodesFromABlockBoundaryInBlocksOfEveryKind) {
  const Bytes code = codeLike(600000, 7);
  Bytes random(300000);
  std::uint64_t state = 99;
  for (auto& b : random) b = static_cast<std::uint8_t>((state = state * 2862933555777941757ull + 3037000493ull) >> 56);
  struct Case {
    const char* what;
    const Bytes& data;
    int level, strategy;
  };
  const Case cases[] = {
      {"dynamic, -9", code, 9, Z_DEFAULT_STRATEGY},
      {"dynamic, -1", code, 1, Z_DEFAULT_STRATEGY},
      {"fixed codes", code, 6, Z_FIXED},
      {"Huffman only", code, 6, Z_HUFFMAN_ONLY},
      {"runs only", code, 6, Z_RLE},
      {"stored, level 0", code, 0, Z_DEFAULT_STRATEGY},
      {"incompressible: stored by choice", random, 9, Z_DEFAULT_STRATEGY},
  };
  for (const Case& c : cases) {
    for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
      SCOPED_TRACE(std::string(c.what) + (flush == Z_FULL_FLUSH ? ", window reset" : ", window kept"));
      const Compressed z = compress(c.data, c.level, c.strategy, c.data.size() / 2, flush);
      std::uint64_t budget = 1ull << 30;
      const std::optional<WindowlessOutput> out =
          inflateWithoutWindow(z.stream, std::uint64_t{z.boundaryByte} * 8, 1u << 30, budget);
      ASSERT_TRUE(out);
      EXPECT_EQ(out->bytes.size(), c.data.size() - z.boundaryOutput);
      const std::size_t unknown = expectKnownBytesMatch(*out, c.data);
      // A full flush forgets the window, so nothing after it can depend on it.
      if (flush == Z_FULL_FLUSH || c.level == 0 || &c.data == &random || c.strategy == Z_HUFFMAN_ONLY) {
        EXPECT_EQ(unknown, 0u);
      } else if (c.strategy != Z_RLE) {
        EXPECT_GT(unknown, 0u) << "the copies from before the boundary were not seen";
      }
    }
  }
}

// A tail that repeats what lay just before the boundary: every byte of it copies
// from the unknown window, and so do the copies of those copies.
TEST(WindowlessInflate, MarksCopiesOfTheUnknownWindowAndOfThoseCopies) {
  Bytes data = codeLike(200000, 3);
  const std::size_t boundary = data.size();
  const Bytes repeated(data.end() - 20000, data.end());
  for (int i = 0; i < 5; ++i) data.insert(data.end(), repeated.begin(), repeated.end());
  const Compressed z = compress(data, 9, Z_DEFAULT_STRATEGY, boundary, Z_SYNC_FLUSH);
  std::uint64_t budget = 1ull << 30;
  const auto out = inflateWithoutWindow(z.stream, std::uint64_t{z.boundaryByte} * 8, 1u << 30, budget);
  ASSERT_TRUE(out);
  const std::size_t unknown = expectKnownBytesMatch(*out, data);
  EXPECT_GT(unknown, out->bytes.size() * 9 / 10);
}

TEST(WindowlessInflate, RefusesWhatIsNotARunOfBlocksToTheEnd) {
  const Bytes code = codeLike(100000, 5);
  const Compressed z = compress(code, 9, Z_DEFAULT_STRATEGY, code.size() / 2, Z_SYNC_FLUSH);
  const std::uint64_t boundaryBit = std::uint64_t{z.boundaryByte} * 8;
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t maxOutput;
    std::uint64_t budget;
  };
  Bytes cut(z.stream.begin(), z.stream.end() - 5);
  Bytes trailing = z.stream;
  trailing.push_back(0);
  const Case cases[] = {
      {"cut short", cut, 1u << 30, 1ull << 30},
      {"bytes after the final block", trailing, 1u << 30, 1ull << 30},
      {"more output than allowed", z.stream, 1000, 1ull << 30},
      {"more work than allowed", z.stream, 1u << 30, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t budget = c.budget;
    EXPECT_FALSE(inflateWithoutWindow(c.stream, boundaryBit, c.maxOutput, budget));
  }
  std::uint64_t budget = 1ull << 30;
  EXPECT_FALSE(inflateWithoutWindow(z.stream, std::uint64_t{z.stream.size()} * 8, 1u << 30, budget));
  // Only the output cap says that starting earlier is no use.
  bool tooLarge = false;
  EXPECT_FALSE(inflateWithoutWindow(z.stream, boundaryBit, 1000, budget, &tooLarge));
  EXPECT_TRUE(tooLarge);
  tooLarge = false;
  EXPECT_FALSE(inflateWithoutWindow(cut, boundaryBit, 1u << 30, budget, &tooLarge));
  EXPECT_FALSE(tooLarge);
}

// Searching from inside a block: the positions before the next true start must
// not pass, and what is found places every known byte where a full inflate does.
TEST(WindowlessInflate, SearchFindsABoundaryPastFalseStarts) {
  const Bytes code = codeLike(2000000, 11);
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE(level);
    const Compressed z = compress(code, level, Z_DEFAULT_STRATEGY, code.size() / 2, Z_NO_FLUSH);
    for (std::size_t back : {std::size_t{150000}, std::size_t{400000}, z.stream.size() / 3}) {
      const std::span<const std::uint8_t> tail(z.stream.data() + z.stream.size() - back, back);
      std::uint64_t budget = 1ull << 32, startBit = 0;
      const auto out = inflateFromFirstBoundary(tail, 1u << 30, budget, startBit);
      ASSERT_TRUE(out) << back;
      EXPECT_GE(out->blocks, 2u);
      expectKnownBytesMatch(*out, code);
    }
  }
}

// A stored block whose payload holds what reads as a final stored block of its
// own: the search meets that false start first and must pass it by.
TEST(WindowlessInflate, SearchPassesAFalseStoredBlockInsideAPayload) {
  Bytes payload(4000, 'a');
  const Bytes fake = {0x01, 0x10, 0x00, 0xef, 0xff};  // final stored block of 16 bytes
  std::copy(fake.begin(), fake.end(), payload.begin() + 100);
  Bytes stream = {0x00, 0xa0, 0x0f, 0x5f, 0xf0};  // stored block of 4000 bytes, not final
  stream.insert(stream.end(), payload.begin(), payload.end());
  const Bytes rest = codeLike(50000, 2);
  const Compressed last = compress(rest, 9, Z_DEFAULT_STRATEGY, 0, Z_NO_FLUSH);
  stream.insert(stream.end(), last.stream.begin(), last.stream.end());
  Bytes whole(payload.size() + rest.size());
  std::copy(rest.begin(), rest.end(), std::copy(payload.begin(), payload.end(), whole.begin()));

  const std::span<const std::uint8_t> fromPayload(stream.data() + 5 + 50, stream.size() - 55);
  std::uint64_t budget = 1ull << 30, startBit = 0;
  const auto out = inflateFromFirstBoundary(fromPayload, 1u << 30, budget, startBit);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->bytes.size(), rest.size());
  EXPECT_EQ(expectKnownBytesMatch(*out, whole), 0u);
}

}  // namespace
}  // namespace feedsmith
