// The inflater and checksum of entry data: ISA-L where feedsmith was built with
// it (about twice zlib's speed at both), zlib otherwise. Raw deflate, as zip
// stores it, streamed a piece at a time, and the CRC-32 of what it made when
// asked: ISA-L computes it while it inflates, at no cost worth a thread; zlib
// in a pass over each piece, which a caller with a thread to spare does better
// beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "build_settings.h"

namespace feedsmith {

class Inflater {
 public:
  // True when the CRC-32 comes with the inflating (ISA-L).
  static constexpr bool kChecksumsAsItInflates = FEEDSMITH_WITH_ISAL;

  // With `checksum`, crc() is the CRC-32 of every byte made. std::bad_alloc when its state cannot be had.
  explicit Inflater(bool checksum = false);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  struct Progress {
    std::size_t used = 0, made = 0;  // input taken, output written
    bool ended = false;              // the final block is done
    bool damaged = false;            // the data is not deflate, or no progress can be made
  };
  // Inflates from `in` into `out` as far as either goes.
  Progress inflate(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize);
  std::uint32_t crc() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The CRC-32 (zip's, as zlib's crc32) of `data` continuing `crc`; 0 starts one.
std::uint32_t updateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace feedsmith
