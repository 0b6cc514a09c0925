// Stored catalogue colours convert to the device RGB the client shows.
#include "formats/catalog/catalog_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace feedsmith {
namespace {

struct ConversionCase {
  const char* what;
  std::uint8_t space;
  std::vector<double> components;
  Color expected;
};

TEST(CatalogColor, ConvertsEachSpaceToDeviceRGB) {
  // Expected values worked out by hand from the sRGB curve, gamma 2.2 and the
  // linear Display P3 to linear sRGB matrix of the D65 primaries.
  const ConversionCase cases[] = {
      {"sRGB as stored", 1, {1.0, 0.864, 0.198, 1.0}, {1.0, 0.864, 0.198, 1.0}},
      {"generic counts as sRGB", 0, {0.2, 0.4, 0.6, 0.5}, {0.2, 0.4, 0.6, 0.5}},
      {"Display P3 blue", 3, {0.254, 0.436, 0.860, 1.0}, {0.184290, 0.441726, 0.889514, 1.0}},
      {"Display P3 white stays white", 3, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {"Display P3 red is outside sRGB, clamped", 3, {1, 0, 0, 1}, {1, 0, 0, 1}},
      // Clamping the input first would give pure white.
      {"Display P3 beyond 1 is clamped only after conversion",
       3,
       {1.0, 1.05, 1.0, 1.0},
       {0.988287, 1.0, 0.995926, 1.0}},
      {"grey gamma 2.2, half", 2, {0.5, 1.0}, {0.503867, 0.503867, 0.503867, 1.0}},
      {"grey gamma 2.2, dark", 2, {0.192, 0.7}, {0.177423, 0.177423, 0.177423, 0.7}},
      {"extended grey white", 6, {1.0, 1.0}, {1, 1, 1, 1}},
      {"extended grey below black", 6, {-0.5, 1.0}, {0, 0, 0, 1}},
      {"extended sRGB clamped per channel", 4, {-0.1, 0.5, 1.3, 1.0}, {0, 0.5, 1, 1}},
      {"extended linear sRGB encoded", 5, {0.5, 0.0015654, -0.2, 1.0}, {0.735357, 0.020225, 0, 1}},
      {"alpha clamped too", 1, {0, 0, 0, 1.5}, {0, 0, 0, 1}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Color> color = deviceColorFromCatalog(c.space, c.components);
    ASSERT_TRUE(color);
    EXPECT_NEAR(color->red, c.expected.red, 1e-5);
    EXPECT_NEAR(color->green, c.expected.green, 1e-5);
    EXPECT_NEAR(color->blue, c.expected.blue, 1e-5);
    EXPECT_NEAR(color->alpha, c.expected.alpha, 1e-12);
  }
}

TEST(CatalogColor, RefusesWhatItCannotConvert) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    std::uint8_t space;
    std::vector<double> components;
  } cases[] = {
      {"unknown space", 7, {1, 0, 0, 1}},
      {"unknown high space", 255, {1, 0, 0, 1}},
      {"grey with four components", 2, {1, 0, 0, 1}},
      {"RGB with two components", 1, {1, 1}},
      {"no components", 1, {}},
      {"not a number", 1, {nan, 0, 0, 1}},
      {"infinite", 6, {inf, 1}},
      // Finite, but the P3 matrix turns the overflow into infinity minus infinity.
      {"overflows in conversion", 3, {1e308, 1e308, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(deviceColorFromCatalog(c.space, c.components));
  }
}

}  // namespace
}  // namespace feedsmith
