// Named colours read from real compiled catalogues, and from damaged copies of one.
//
// The expected values come from an independent decoder, kept beside the
// catalogues in the shared fixtures.
#include "formats/catalog/asset_catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/asset_catalog_builder.h"
#include "fixtures/test_dir.h"
#include "formats/catalog/catalog_lookup.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using testing::getBE32;
using testing::putBE32;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// An empty path is passed on as it is. Appending the folder to it would give the relative path
// "asset-catalogs", and the tests could no longer tell that the fixtures are not set up.
std::filesystem::path catalogues() {
  std::filesystem::path shared = testing::sharedFixtures();
  return shared.empty() ? shared : shared / "asset-catalogs";
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would run on. The message tells an unset fixtures folder
// from one without the catalogues.
#define SKIP_WITHOUT_FIXTURES()                                             \
  if (catalogues().empty() || !std::filesystem::is_directory(catalogues())) \
  GTEST_SKIP() << (catalogues().empty() ? testing::sharedFixturesMissing()  \
                                        : "no asset-catalogs folder in FEEDSMITH_FIXTURES_DIR")

// The decoder's names for the attributes it lists in each key.
const std::map<std::string, RenditionAttribute> kAttributeNames = {
    {"element", RenditionAttribute::element},
    {"part", RenditionAttribute::part},
    {"scale", RenditionAttribute::scale},
    {"appearance", RenditionAttribute::appearance},
    {"idiom", RenditionAttribute::idiom},
    {"localization", RenditionAttribute::localization},
    {"display_gamut", RenditionAttribute::displayGamut},
    {"subtype", RenditionAttribute::subtype},
    {"dimension2", RenditionAttribute::dimension2},
};

// The key's non-zero attributes other than the identifier, as the decoder lists them.
std::map<std::uint32_t, std::uint16_t> listedAttributes(const RenditionKey& key) {
  // The index into values is the attribute's number, which serves as the map key so that this
  // overload and the JSON one can be compared directly. The identifier is left out here and
  // checked separately by the test.
  std::map<std::uint32_t, std::uint16_t> out;
  for (std::size_t id = 0; id < key.values.size(); ++id)
    if (key.values[id] != 0 && id != std::size_t(RenditionAttribute::identifier))
      out[std::uint32_t(id)] = key.values[id];
  return out;
}

// Turns the decoder's names into the same numbers. Zero values are not filtered here, so a key
// listing one would not equal the result of the other overload.
std::map<std::uint32_t, std::uint16_t> listedAttributes(const nlohmann::json& key) {
  std::map<std::uint32_t, std::uint16_t> out;
  for (const auto& [name, value] : key.items()) {
    auto known = kAttributeNames.find(name);
    if (known == kAttributeNames.end()) {
      // Records a failure but goes on, so one run reports every unknown name.
      ADD_FAILURE() << "attribute name the test does not know: " << name;
      continue;
    }
    out[std::uint32_t(known->second)] = value.get<std::uint16_t>();
  }
  return out;
}

TEST(AssetCatalogFixtures, EveryNamedColourIsTheDefaultRenditionConvertedToDeviceRGB) {
  SKIP_WITHOUT_FIXTURES();
  const nlohmann::json expected = nlohmann::json::parse(testing::readFile(catalogues() / "expected.json"));
  // Fixes the number of catalogues, since an empty list would let the loops below pass without
  // checking anything.
  ASSERT_EQ(expected.at("files").size(), 3u);
  for (const auto& [file, facts] : expected.at("files").items()) {
    SCOPED_TRACE(file);
    const std::filesystem::path path = catalogues() / file;
    FileByteSource source(path);
    for (const auto& [name, rgba] : facts.at("default_rgba").items()) {
      SCOPED_TRACE(name);
      // Returns the key and the stored components along with the converted colour, so the choice
      // of rendition and the conversion can be checked one after the other.
      std::optional<CatalogColorMatch> match = findCatalogColor(source, name);
      ASSERT_TRUE(match);

      // The chosen rendition is one the decoder found for this colour set, and the default appearance.
      const nlohmann::json* chosen = nullptr;
      // The facet name is needed as well as the attributes: the identifier is not part of the
      // comparison, so renditions of two colour sets could otherwise look alike.
      for (const nlohmann::json& rendition : facts.at("colour_renditions"))
        if (rendition.at("facet") == name && listedAttributes(rendition.at("key")) == listedAttributes(match->key))
          chosen = &rendition;
      // Stops here because the checks below read through this pointer.
      ASSERT_NE(chosen, nullptr) << "chosen key is not among the decoded renditions";
      EXPECT_EQ(match->key[RenditionAttribute::appearance], 0);
      EXPECT_EQ(match->key[RenditionAttribute::identifier], chosen->at("identifier").get<int>());
      EXPECT_EQ(match->stored.colorSpace, chosen->at("colour_space_id").get<int>());
      const auto components = chosen->at("components").get<std::vector<double>>();
      // Has to hold before the loop, which indexes both lists with the same counter.
      ASSERT_EQ(match->stored.components.size(), components.size());
      // Stored components are compared before any conversion, hence the tighter tolerance than for
      // the converted colour.
      for (std::size_t i = 0; i < components.size(); ++i) EXPECT_NEAR(match->stored.components[i], components[i], 1e-6);

      // Rounded to four places in the file.
      const auto want = rgba.get<std::vector<double>>();
      ASSERT_EQ(want.size(), 4u);
      // Rounding to four places moves a value by up to 0.00005, so the tolerance of 0.0001 leaves
      // room for it and little more.
      EXPECT_NEAR(match->color.red, want[0], 1e-4);
      EXPECT_NEAR(match->color.green, want[1], 1e-4);
      EXPECT_NEAR(match->color.blue, want[2], 1e-4);
      EXPECT_NEAR(match->color.alpha, want[3], 1e-4);

      // The lookup by path has to give the same result as the one on an open source. Both read the
      // same bytes, so the values are compared exactly.
      std::optional<Color> viaPath = namedColorFromCatalog(path, name);
      ASSERT_TRUE(viaPath);
      EXPECT_EQ(viaPath->red, match->color.red);
      EXPECT_EQ(viaPath->alpha, match->color.alpha);
    }
  }
}

TEST(AssetCatalogFixtures, TheDarkVariantIsPassedOverForTheDefaultOne) {
  SKIP_WITHOUT_FIXTURES();
  // "Color" has a system and a dark-aqua rendition, both white: only the key tells them apart.
  FileByteSource source(catalogues() / "installassistant-browser-macos.car");
  std::optional<CatalogColorMatch> match = findCatalogColor(source, "Color");
  ASSERT_TRUE(match);
  // Appearance 0 is the default. Comparing colours would prove nothing here, because picking the
  // dark rendition would give white too.
  EXPECT_EQ(match->key[RenditionAttribute::appearance], 0);
  EXPECT_EQ(match->key[RenditionAttribute::identifier], 58987);
}

TEST(AssetCatalogFixtures, NamesWithoutAColourGiveNothing) {
  SKIP_WITHOUT_FIXTURES();
  // The near misses on AccentColor, one letter short and one too many, catch a comparison that
  // stops at the shorter length. Other rows name things that exist in a catalogue without being a
  // colour.
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"installassistant-browser-macos.car", "accentcolor"},  // names compare case-sensitively
      {"installassistant-browser-macos.car", "AccentColo"},
      {"installassistant-browser-macos.car", "AccentColorX"},
      {"installassistant-browser-macos.car", ""},
      {"installassistant-browser-macos.car", "AppIcon"},  // a facet, but an app icon
      {"minusone-icon-macos.car", "AccentColor"},
      {"minusone-icon-macos.car", "MinusOne_Assets/Gradient-1"},
      {"minusone-icon-macos.car", "MinusOne_Assets/MinusOneIcon-active"},
      {"kchat-icon-macos.car", "kChat-AppIcon_Assets/1 _ Layer"},
      {"kchat-icon-macos.car", "kChat-AppIcon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.name);
    // Each miss has to come back as an empty optional; an exception would fail the test as well.
    EXPECT_FALSE(namedColorFromCatalog(catalogues() / c.file, c.name));
  }
}

TEST(AssetCatalog, AMissingCatalogueGivesNothingAnUnreadableOneIsAFormatErrorNamingIt) {
  testing::TestDir dir;
  EXPECT_FALSE(namedColorFromCatalog(dir / "Assets.car", "AccentColor"));
  EXPECT_FALSE(namedColorFromCatalog(dir.path(), "AccentColor"));
  const std::string shown = "\"" + dir.path().filename().string() + "/";
  testing::writeFile(dir / "empty.car", "");
  EXPECT_THAT([&] { namedColorFromCatalog(dir / "empty.car", "AccentColor"); },
              ThrowsMessage<FormatError>(StartsWith("The asset catalogue " + shown + "empty.car\" cannot be read: ")));
  testing::writeFile(dir / "text.car", "this is not a catalogue, just some text that is long enough");
  EXPECT_THAT([&] { namedColorFromCatalog(dir / "text.car", "AccentColor"); },
              ThrowsMessage<FormatError>(StartsWith("The asset catalogue " + shown + "text.car\" cannot be read: ")));
}

// Where the structures of a real catalogue sit, read straight from its tables.
struct RealLayout {
  // A reference, so each read sees the string as it is now, including edits already made. The
  // string has to outlive this object.
  const std::string& bytes;
  std::uint32_t table() const { return getBE32(bytes, 16); }
  // The table starts with a 4-byte count, followed by 8 bytes per block: offset, then length.
  // Block 3 therefore has its slot at table() + 4 + 24.
  std::size_t slot(std::uint32_t id) const { return table() + 4 + 8 * std::size_t(id); }
  std::uint32_t blockOffset(std::uint32_t id) const { return getBE32(bytes, slot(id)); }
  // Walks the list of named blocks: a 4-byte count, then for each entry a 4-byte block id, one
  // byte of name length and the name. Entries vary in size, so they can only be reached in turn;
  // the one for CARHEADER takes 5 + 9 = 14 bytes.
  std::uint32_t variable(const std::string& name) const {
    std::size_t p = getBE32(bytes, 24);
    std::uint32_t count = getBE32(bytes, p);
    p += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t id = getBE32(bytes, p);
      // char may be signed; without the cast a length of 128 or more would turn negative and then
      // into a huge size.
      std::size_t length = static_cast<std::uint8_t>(bytes.at(p + 4));
      if (bytes.substr(p + 5, length) == name) return id;
      p += 5 + length;
    }
    // Throws rather than returning a default id, which would make a row damage some other block
    // unnoticed.
    throw std::runtime_error("no variable " + name);
  }
  // A tree's variable names its header block, and the id of the root block sits 8 bytes into that
  // header.
  std::uint32_t treeRoot(const std::string& tree) const { return getBE32(bytes, blockOffset(variable(tree)) + 8); }
};

TEST(AssetCatalogFixtures, DamagedCopiesAreFormatErrorsWithoutACrash) {
  SKIP_WITHOUT_FIXTURES();
  const std::string original = testing::readFile(catalogues() / "installassistant-browser-macos.car");
  using Damage = std::function<void(std::string&)>;
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"truncated to nothing", [](std::string& b) { b.clear(); }},
      {"truncated inside the header", [](std::string& b) { b.resize(31); }},
      {"truncated to the header area", [](std::string& b) { b.resize(512); }},
      {"truncated to half", [](std::string& b) { b.resize(b.size() / 2); }},
      {"truncated inside the block table", [](std::string& b) { b.resize(RealLayout{b}.table() + 100); }},
      {"not the container magic", [](std::string& b) { b[0] = 'X'; }},
      {"block table past the end", [](std::string& b) { putBE32(b, 16, std::uint32_t(b.size())); }},
      {"block table claims more slots than it holds",
       [](std::string& b) { putBE32(b, RealLayout{b}.table(), 0xFFFFFFFF); }},
      {"variables table past the end", [](std::string& b) { putBE32(b, 24, 0xFFFFFFF0); }},
      {"renditions root block index past the end",
       [](std::string& b) {
         RealLayout layout{b};
         putBE32(b, layout.slot(layout.treeRoot("RENDITIONS")), std::uint32_t(b.size()) + 16);
       }},
      {"renditions root block range overflowing 32 bits",
       [](std::string& b) {
         RealLayout layout{b};
         std::size_t slot = layout.slot(layout.treeRoot("RENDITIONS"));
         putBE32(b, slot, 0xFFFFFF00);
         putBE32(b, slot + 4, 0x1000);
       }},
      {"renditions root names a block id past the table",
       [](std::string& b) {
         RealLayout layout{b};
         putBE32(b, layout.blockOffset(layout.variable("RENDITIONS")) + 8, 0x00FFFFFF);
       }},
      {"renditions leaf linking to itself",
       [](std::string& b) {
         RealLayout layout{b};
         std::uint32_t leaf = layout.treeRoot("RENDITIONS");
         putBE32(b, layout.blockOffset(leaf) + 4, leaf);
       }},
      {"facet leaf linking to itself",
       [](std::string& b) {
         RealLayout layout{b};
         std::uint32_t leaf = layout.treeRoot("FACETKEYS");
         putBE32(b, layout.blockOffset(leaf) + 4, leaf);
       }},
      {"renditions tree rooted in its own header",
       [](std::string& b) {
         RealLayout layout{b};
         std::uint32_t header = layout.variable("RENDITIONS");
         putBE32(b, layout.blockOffset(header) + 8, header);
       }},
      {"catalogue header tag broken",
       [](std::string& b) {
         RealLayout layout{b};
         b[layout.blockOffset(layout.variable("CARHEADER"))] = 'X';
       }},
      {"key format count absurd",
       [](std::string& b) {
         RealLayout layout{b};
         testing::putLE32(b, layout.blockOffset(layout.variable("KEYFORMAT")) + 8, 100000);
       }},
  };

  testing::TestDir dir;
  testing::writeFile(dir / "intact.car", original);
  ASSERT_TRUE(namedColorFromCatalog(dir / "intact.car", "AccentColor")) << "the undamaged copy must work";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = original;
    c.damage(bytes);
    testing::writeFile(dir / "damaged.car", bytes);
    EXPECT_THROW(namedColorFromCatalog(dir / "damaged.car", "AccentColor"), FormatError);
  }
}

}  // namespace
}  // namespace feedsmith
