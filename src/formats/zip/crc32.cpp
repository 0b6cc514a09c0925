// Table-driven CRC-32, reflected polynomial 0xEDB88320.
#include "formats/zip/crc32.h"

#include <array>

namespace feedsmith {
namespace {

// Tabulates at compile time what eight single-bit steps do to each byte value, so crc32Update
// takes one lookup per byte.
constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = makeTable();

}  // namespace

std::uint32_t crc32Update(std::uint32_t crc, Bytes data) {
  // Undoes the inversion the previous call returned with, so pieces chain; 0 becomes 0xFFFFFFFF,
  // and empty data gives `crc` back.
  crc = ~crc;
  for (std::uint8_t b : data) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace feedsmith
