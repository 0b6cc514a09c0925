// Colour values as asset catalogues store them, converted to device RGB.
//
// Colour sets keep the components the author typed, in the colour space the
// author chose; nothing is converted when the catalogue is compiled. The
// client shows sRGB-encoded device RGB, so Display P3 and the linear and grey
// spaces are decoded to linear light, converted, and encoded with the sRGB
// curve. Extended-range values stay outside [0, 1] through the arithmetic and
// are clamped only at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace feedsmith {

// A colour in device RGB, the space the client draws in.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;  // 0.0 to 1.0
};

// How many components a colour in `space` has (4 for RGB, 2 for grey), or
// nothing for an id we do not know.
std::optional<unsigned> catalogColorComponentCount(std::uint8_t space);

// The device-RGB colour of `components` in `space`, each channel and alpha
// clamped to [0, 1]; nothing for an unknown space, a component count that
// does not fit it, or values that are not finite numbers.
std::optional<Color> deviceColorFromCatalog(std::uint8_t space, std::span<const double> components);

}  // namespace feedsmith
