// Measuring images without keeping their pixels.
//
// Bytes arrive from the network in pieces. An ImageMeasurer is fed each piece
// as it comes and decodes as a stream where the format allows (PNG, JPEG and
// GIF row by row, discarding rows), so memory stays bounded whatever the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "util/byte_reader.h"

namespace feedsmith {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class ImageMeasurer {
 public:
  ImageMeasurer();
  ~ImageMeasurer();
  ImageMeasurer(const ImageMeasurer&) = delete;
  ImageMeasurer& operator=(const ImageMeasurer&) = delete;

  // False once the bytes so far cannot be an image we decode; later pieces are ignored.
  bool feed(Bytes piece);
  // The size once the whole body has been fed and decoded completely; nothing when it is not a valid image.
  std::optional<ImageSize> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How many first bytes of a body tell the formats apart.
inline constexpr std::size_t kImageSniffBytes = 12;
// False when `head`, the first bytes of a body (up to kImageSniffBytes of
// them), cannot begin an image of a format we decode.
bool mayBeImage(Bytes head);

}  // namespace feedsmith
