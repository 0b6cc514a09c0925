// The tint colour an imported app gets: the option as typed, else the accent
// colour its bundle names and its catalogue holds, else a random system colour;
// and the hexadecimal form a colour takes.
#include "import/app_tint_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "bundle/application.h"
#include "fixtures/asset_catalog_builder.h"
#include "fixtures/plist_builder.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using testing::TestDir;

const std::set<std::string> kPalette = {"FF3B30", "FF9500", "FFCC00", "34C759", "007AFF", "AF52DE", "A2845E"};

// A bundle whose Info.plist has `accentColorName` (when given) and whose Assets.car holds `catalogue` (when not empty).
SLWApplication bundle(const TestDir& dir, const std::optional<PlistValue>& accentColorName,
                      const std::string& catalogue) {
  auto folder = dir / "Notes.app";
  std::filesystem::create_directories(folder);
  PlistDictionary info = testing::plistDict({
      {"CFBundleIdentifier", PlistValue{std::string("com.example.notes")}},
      {"CFBundleShortVersionString", PlistValue{std::string("1.0")}},
      {"CFBundleVersion", PlistValue{std::string("1")}},
  });
  if (accentColorName) info.set("NSAccentColorName", *accentColorName);
  testing::writeFile(folder / "Info.plist", testing::encodePlist(info, testing::PlistFormat::xml));
  if (!catalogue.empty()) testing::writeFile(folder / "Assets.car", catalogue);
  auto application = SLWApplication::open(folder);
  if (!application) throw std::runtime_error("the test bundle did not open");
  return *application;
}

std::string redAccentCatalogue() {
  testing::CatalogDescription description;
  description.facets = {{"AccentColor", 20419}};
  testing::CatalogRenditionDescription red;
  red.facet = "AccentColor";
  red.components = {1, 0, 0, 1};
  description.renditions = {red};
  return testing::buildAssetCatalog(description).bytes;
}

TEST(ResolveAppTintColor, TheOptionThenTheAccentColourThenASystemColour) {
  const PlistValue accent{std::string("AccentColor")};
  const struct {
    const char* what;
    std::optional<std::string> option;
    std::optional<PlistValue> accentColorName;
    bool withCatalogue;
    std::optional<std::string> expected;  // nothing: one of the system colours
  } cases[] = {
      {"the option as typed, even with an accent colour", std::string("#abc"), accent, true, "#abc"},
      {"an empty option is a value", std::string(""), accent, true, ""},
      {"the accent colour from the catalogue", std::nullopt, accent, true, "FF0000"},
      {"a name the catalogue does not hold", std::nullopt, PlistValue{std::string("Brand")}, true, std::nullopt},
      {"a name but no catalogue", std::nullopt, accent, false, std::nullopt},
      {"a name that is not text", std::nullopt, PlistValue{std::int64_t{1}}, true, std::nullopt},
      {"no name", std::nullopt, std::nullopt, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    SLWApplication application = bundle(dir, c.accentColorName, c.withCatalogue ? redAccentCatalogue() : "");
    std::string tint = resolveAppTintColor(c.option, application);
    if (c.expected) {
      EXPECT_EQ(tint, *c.expected);
    } else {
      EXPECT_TRUE(kPalette.count(tint)) << tint;
    }
  }
}

TEST(ResolveAppTintColor, EverySystemColourCanBeDrawn) {
  TestDir dir;
  SLWApplication application = bundle(dir, std::nullopt, "");
  // Missing one of seven in 300 fair draws has a chance of about 1e-19.
  std::set<std::string> drawn;
  for (int i = 0; i < 300; ++i) drawn.insert(resolveAppTintColor(std::nullopt, application));
  EXPECT_EQ(drawn, kPalette);
}

TEST(HexStringForColor, RoundsHalvesAwayFromZeroAndClamps) {
  struct ColorCase {
    Color color;
    std::string hex;
  };
  const ColorCase cases[] = {
      {{1.0, 0.0, 0.0}, "FF0000"},          {{0.5, 0.5, 0.5}, "808080"},        // 127.5 rounds up to 128
      {{0.0, 0.478431, 1.0}, "007AFF"},     {{0.4990, 0.5010, 0.0}, "7F8000"},  // 127.245 and 127.755
      {{-0.2, 1.7, 0.0039}, "00FF01"},                                          // clamped into [0, 1] first
      {{0.0, 0.0, 0.0, 0.0}, "000000"},                                         // alpha is ignored
      {{std::nan(""), 0.0, 0.0}, "0000FF"},                                     // no RGB value: the fixed fallback
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(hexStringForColor(c.color), c.hex);
  }
}

}  // namespace
}  // namespace feedsmith
