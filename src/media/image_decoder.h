// The per-format halves of ImageMeasurer (image_size.h).
//
// Each decoder takes the body in pieces and reaches a verdict only at the end
// of the image (IEND, EOI, the GIF trailer, the complete RIFF payload), so a
// truncated body never yields a size. All of them refuse images whose header
// claims more than kMaxImageSide pixels on a side or kMaxImagePixels in all:
// such headers come from hostile or broken files, and decoding them would
// spin for minutes even though memory stays bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "media/image_size.h"

namespace feedsmith::image {

inline constexpr std::uint64_t kMaxImageSide = 100'000;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 28;  // e.g. 16384 x 16384
// Animations: frames are decoded until this many pixels have been decoded in
// all; the frames after that are only checked for completeness.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t(1) << 30;

inline bool plausibleSize(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

class Decoder {
 public:
  virtual ~Decoder() = default;
  // False once the bytes cannot be a valid image; the caller then stops feeding.
  virtual bool feed(Bytes piece) = 0;
  // Called once, after the last piece.
  virtual std::optional<ImageSize> finish() = 0;
};

std::unique_ptr<Decoder> makePngDecoder();
std::unique_ptr<Decoder> makeJpegDecoder();
std::unique_ptr<Decoder> makeGifDecoder();
std::unique_ptr<Decoder> makeWebpDecoder();

}  // namespace feedsmith::image
