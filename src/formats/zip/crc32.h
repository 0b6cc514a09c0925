// CRC-32 (the ZIP and PNG polynomial), so entries can be checked as they stream to disk.
#pragma once

#include <cstdint>

#include "util/byte_reader.h"

namespace feedsmith {

// Continues `crc` (0 to start) over `data`.
std::uint32_t crc32Update(std::uint32_t crc, Bytes data);

}  // namespace feedsmith
