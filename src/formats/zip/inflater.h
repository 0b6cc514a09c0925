// The inflater and checksum of entry data: ISA-L where feedsmith was built with
// it (about twice zlib's speed at both), zlib otherwise. Raw deflate, as zip
// stores it, streamed a piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace feedsmith {

class Inflater {
 public:
  Inflater();  // std::bad_alloc when its state cannot be had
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

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The CRC-32 (zip's, as zlib's crc32) of `data` continuing `crc`; 0 starts one.
std::uint32_t updateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace feedsmith
