// Catalogue colour values converted to device RGB; see catalog_color.h.
#include "formats/catalog/catalog_color.h"

#include <algorithm>
#include <cmath>

namespace feedsmith {
namespace {

// Colour space ids of the colour payload.
enum class CatalogColorSpace : std::uint8_t {
  generic = 0,  // no space named; read as sRGB
  sRGB = 1,
  gray = 2,  // gamma 2.2
  displayP3 = 3,
  extendedSRGB = 4,
  extendedLinearSRGB = 5,
  extendedGray = 6,
};

// The sRGB transfer curve, mirrored for negative values so extended ranges survive it.
double toLinear(double c) {
  double magnitude = std::fabs(c);
  double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
  return std::copysign(linear, c);
}

double toEncoded(double l) {
  double magnitude = std::fabs(l);
  double encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
  return std::copysign(encoded, l);
}

double grayToLinear(double w) { return std::copysign(std::pow(std::fabs(w), 2.2), w); }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Linear Display P3 to linear sRGB; both use the D65 white point, so only the primaries change.
constexpr double kP3ToSRGB[3][3] = {
    {1.2249401763, -0.2249401763, 0.0},
    {-0.0420569547, 1.0420569547, 0.0},
    {-0.0196375546, -0.0786360456, 1.0982736001},
};

}  // namespace

std::optional<unsigned> catalogColorComponentCount(std::uint8_t space) {
  switch (static_cast<CatalogColorSpace>(space)) {
    case CatalogColorSpace::generic:
    case CatalogColorSpace::sRGB:
    case CatalogColorSpace::displayP3:
    case CatalogColorSpace::extendedSRGB:
    case CatalogColorSpace::extendedLinearSRGB: return 4;
    case CatalogColorSpace::gray:
    case CatalogColorSpace::extendedGray: return 2;
  }
  return std::nullopt;
}

std::optional<Color> deviceColorFromCatalog(std::uint8_t space, std::span<const double> components) {
  std::optional<unsigned> count = catalogColorComponentCount(space);
  if (!count || components.size() != *count) return std::nullopt;
  if (!std::all_of(components.begin(), components.end(), [](double c) { return std::isfinite(c); }))
    return std::nullopt;

  double rgb[3] = {};
  switch (static_cast<CatalogColorSpace>(space)) {
    case CatalogColorSpace::generic:
    case CatalogColorSpace::sRGB:
    case CatalogColorSpace::extendedSRGB: std::copy_n(components.begin(), 3, rgb); break;
    case CatalogColorSpace::extendedLinearSRGB:
      for (int i = 0; i < 3; ++i) rgb[i] = toEncoded(components[i]);
      break;
    case CatalogColorSpace::displayP3: {
      double linear[3];
      for (int i = 0; i < 3; ++i) linear[i] = toLinear(components[i]);
      for (int i = 0; i < 3; ++i)
        rgb[i] = toEncoded(kP3ToSRGB[i][0] * linear[0] + kP3ToSRGB[i][1] * linear[1] + kP3ToSRGB[i][2] * linear[2]);
      break;
    }
    case CatalogColorSpace::gray:
    case CatalogColorSpace::extendedGray: rgb[0] = rgb[1] = rgb[2] = toEncoded(grayToLinear(components[0])); break;
  }
  // Huge extended values can overflow to infinities that cancel into NaN.
  if (!std::all_of(rgb, rgb + 3, [](double c) { return !std::isnan(c); })) return std::nullopt;
  double alpha = components[*count - 1];
  return Color{clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2]), clamp01(alpha)};
}

}  // namespace feedsmith
