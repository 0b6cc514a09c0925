// The byte cursor refuses every read past the end and every overflowing range.
#include "util/byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace feedsmith {
namespace {

TEST(ByteReader, ReadsBothByteOrdersAndRefusesShortReads) {
  const std::array<std::uint8_t, 6> raw = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
  ByteReader r(raw);
  EXPECT_EQ(r.u32be(), 0x12345678u);
  EXPECT_EQ(r.u16le(), 0xbc9au);
  EXPECT_TRUE(r.atEnd());
  EXPECT_THROW(r.u8(), FormatError);

  ByteReader again(raw);
  again.skip(3);
  EXPECT_THROW(again.u32le(), FormatError);
  EXPECT_EQ(again.position(), 3u);  // a refused read does not move the cursor
  EXPECT_EQ(again.uintBE(3), 0x789abcu);
  EXPECT_THROW(again.uintBE(9), FormatError);
}

TEST(ByteReader, RangesAreCheckedForOverflowAndBounds) {
  const std::array<std::uint8_t, 8> raw{};
  const auto max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(subrange(raw, 2, 6).size(), 6u);
  EXPECT_THROW(subrange(raw, 2, 7), FormatError);
  EXPECT_THROW(subrange(raw, max, 2), FormatError);
  EXPECT_THROW(checkedMul(max / 2, 3), FormatError);
  EXPECT_EQ(checkedMul(0, max), 0u);
  EXPECT_THROW(subrangeFrom(raw, 9), FormatError);
}

}  // namespace
}  // namespace feedsmith
