// Choosing a colour set's rendition, and what a hand-built catalogue may hold
// that the real ones in the fixtures do not.
#include "formats/catalog/catalog_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/asset_catalog_builder.h"
#include "formats/catalog/asset_catalog.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using testing::BuiltBom;
using testing::CatalogDescription;
using testing::colorPayload;
using testing::putLE32;
using testing::renditionValue;
using Attributes = std::map<std::uint32_t, std::uint16_t>;
using Appearances = std::vector<std::pair<std::string, std::uint16_t>>;

// A rendition of `facet` holding an sRGB colour (GCC warns about designated initializers that skip members).
testing::CatalogRenditionDescription rendition(std::string facet, Attributes attributes = {},
                                               std::vector<double> components = {1, 0, 0, 1}, std::uint32_t space = 1) {
  // Members not set here keep the defaults the description type gives them.
  testing::CatalogRenditionDescription r;
  r.facet = std::move(facet);
  r.attributes = std::move(attributes);
  r.components = std::move(components);
  r.space = space;
  return r;
}

// Starts from an ordinary colour rendition and sets value on top, so a test can store a block that
// is damaged or holds something other than a colour.
testing::CatalogRenditionDescription rawRendition(std::string facet, std::string value) {
  testing::CatalogRenditionDescription r = rendition(std::move(facet));
  r.value = std::move(value);
  return r;
}

// These are attribute ids, not positions in a key format: the tests use them as map keys when
// describing a rendition and as indexes into match->key.values when checking the result.
constexpr std::uint32_t kAppearance = 7, kLocalization = 13, kIdiom = 15, kSubtype = 16, kGamut = 24;

// Passes the length explicitly, because a built catalogue is binary and holds zero bytes that must
// count as data.
Bytes bytesOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The byte source lives only for this call, so the tests read nothing but what the returned match
// itself holds.
std::optional<CatalogColorMatch> lookup(const BuiltBom& built, std::string_view name = "AccentColor") {
  MemoryByteSource source(bytesOf(built.bytes));
  return findCatalogColor(source, name);
}

// Each pair gives an appearance's name and the number that renditions carry under kAppearance.
// Here dark is 1 and light is 4.
const Appearances kIOSAppearances = {
    {"UIAppearanceAny", 0}, {"UIAppearanceDark", 1}, {"UIAppearanceHighContrastAny", 2}, {"UIAppearanceLight", 4}};
// The numbers differ from the iOS list: the light appearance is 8 here and 4 there. A lookup that
// ranked by fixed numbers would fail one of the two sets of cases, so light has to be recognised
// by its name.
const Appearances kMacAppearances = {{"NSAppearanceNameSystem", 0},
                                     {"NSAppearanceNameDarkAqua", 1},
                                     {"NSAppearanceNameAqua", 8},
                                     {"ISAppearanceTintable", 10}};

// Each case stores several renditions of one colour set and names the one that must win. In nearly
// every case the winner is not stored first, so simply taking the first rendition fails. The red
// component tells the renditions apart: the one at index i holds 0.1 * (i + 1).
TEST(CatalogLookup, RanksTheDefaultAppearanceAndTheMostGeneralDeviceFirst) {
  const struct {
    const char* what;
    // With nullopt the catalogue is described without any list of appearance names, and those
    // cases differ only in other attributes.
    std::optional<Appearances> appearances;
    // An empty map is a rendition with none of these attributes set, which the checks below read
    // as 0 for each of them.
    std::vector<Attributes> renditions;  // of AccentColor, in tree order
    // Index into renditions. It also fixes the expected colour: chosen 2 means a red of 0.3.
    std::size_t chosen;
  } cases[] = {
      {"dark stored before the default", kIOSAppearances, {{{kAppearance, 1}}, {}}, 1},
      {"any, light and dark: any", kIOSAppearances, {{{kAppearance, 4}}, {{kAppearance, 1}}, {}}, 2},
      {"only light and dark: light", kIOSAppearances, {{{kAppearance, 1}}, {{kAppearance, 4}}}, 1},
      {"high contrast is not light", kIOSAppearances, {{{kAppearance, 2}}, {{kAppearance, 4}}}, 1},
      {"aqua is the light of macOS", kMacAppearances, {{{kAppearance, 10}}, {{kAppearance, 1}}, {{kAppearance, 8}}}, 2},
      {"the default appearance on a pad before dark universal",
       kIOSAppearances,
       {{{kAppearance, 1}}, {{kIdiom, 2}}},
       1},
      {"not localised before localised", std::nullopt, {{{kLocalization, 3}}, {{kIdiom, 1}}}, 1},
      {"universal, phone, pad", std::nullopt, {{{kIdiom, 2}}, {{kIdiom, 1}}, {}}, 2},
      {"phone before pad", std::nullopt, {{{kIdiom, 2}}, {{kIdiom, 1}}}, 1},
      {"pad before other idioms", std::nullopt, {{{kIdiom, 5}}, {{kIdiom, 2}}}, 1},
      {"sRGB gamut before P3", std::nullopt, {{{kGamut, 1}}, {}}, 1},
      {"a P3-only colour still counts", std::nullopt, {{{kGamut, 1}}}, 0},
      {"any subtype before a specific one", std::nullopt, {{{kSubtype, 568}}, {}}, 1},
      {"identical keys: the first stored", std::nullopt, {{}, {}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogDescription catalogue;
    catalogue.facets = {{"AccentColor", 20419}};
    catalogue.appearances = c.appearances;
    // Gives every rendition its own red, 0.1 for the first, 0.2 for the second and so on, while
    // attributes come straight from the case.
    for (std::size_t i = 0; i < c.renditions.size(); ++i)
      catalogue.renditions.push_back(rendition("AccentColor", c.renditions[i], {0.1 * double(i + 1), 0, 0, 1}));
    std::optional<CatalogColorMatch> match = lookup(testing::buildAssetCatalog(catalogue));
    ASSERT_TRUE(match);
    // Compares the whole key, not just the attribute the case is about. For the pad that beats
    // dark universal, idiom must be 2 and the appearance, localisation, subtype and gamut must all
    // be 0.
    for (std::uint32_t id : {kAppearance, kLocalization, kIdiom, kSubtype, kGamut}) {
      auto want = c.renditions[c.chosen].find(id);
      EXPECT_EQ(match->key.values[id], want == c.renditions[c.chosen].end() ? 0 : want->second) << "attribute " << id;
    }
    // The key alone can't settle the case of identical keys, where both renditions have all zeros.
    // Only a red of 0.1 rather than 0.2 shows that the first stored one was taken.
    EXPECT_DOUBLE_EQ(match->stored.components[0], 0.1 * double(c.chosen + 1));
  }
}

// The only usable rendition is stored last and is dark, which ranks behind the default appearance
// the five before it carry. If any of those five were wrongly accepted, it would win, and the
// appearance or the colour below would show it.
TEST(CatalogLookup, PassesOverRenditionsThatAreNotUsableColoursOfTheSet) {
  CatalogDescription catalogue;
  catalogue.facets = {{"AccentColor", 20419}, {"Other", 4242}};
  catalogue.appearances = kIOSAppearances;
  catalogue.renditions = {
      rendition("Other", {}, {0.9, 0, 0, 1}),
      rendition("AccentColor", {{2, 181}}, {0.8, 0, 0, 1}),              // an image part
      rawRendition("AccentColor", renditionValue("", "image.png", 12)),  // an image layout
      rawRendition("AccentColor", "damaged"),
      rendition("AccentColor", {}, {0.7, 0, 0, 1}, 9),  // unknown colour space
      rendition("AccentColor", {{kAppearance, 1}}, {0.2, 0.3, 0.4, 1}),
  };
  std::optional<CatalogColorMatch> match = lookup(testing::buildAssetCatalog(catalogue));
  ASSERT_TRUE(match);
  // Appearance 1 is dark in kIOSAppearances, and only the last rendition has it.
  EXPECT_EQ(match->key[RenditionAttribute::appearance], 1);
  EXPECT_DOUBLE_EQ(match->color.red, 0.2);
  EXPECT_DOUBLE_EQ(match->color.blue, 0.4);
}

// Every case begins with the same catalogue of one red AccentColor and changes its layout or
// contents. Where the change should not matter, the answer stays red; where the colour itself is
// replaced, the expected value changes with it.
TEST(CatalogLookup, ReadsTheShapesRealCataloguesComeIn) {
  using Adjust = std::function<void(CatalogDescription&)>;
  const struct {
    const char* what;
    // Edits the description in place before it is built, and may rely on renditions[0] being the
    // AccentColor entry.
    Adjust adjust;
    Color expected;
  } cases[] = {
      {"plain", [](CatalogDescription&) {}, {1, 0, 0, 1}},
      {"only the older key format", [](CatalogDescription& d) { d.keyFormatWorkaround = true; }, {1, 0, 0, 1}},
      {"no appearance attribute and no appearance tree",
       [](CatalogDescription& d) {
         // The format leaves out id 7, the appearance attribute, so keys have no place for it. The
         // appearance names are dropped along with it.
         d.keyFormat = {1, 2, 17, 12};
         d.appearances.reset();
       },
       {1, 0, 0, 1}},
      {"unknown and repeated attribute ids in the key format",
       [](CatalogDescription& d) { d.keyFormat = {7, 1, 99, 2, 17, 7, 12, 1234567}; },
       {1, 0, 0, 1}},
      {"many leaves under a branch, the colour in the last",
       [](CatalogDescription& d) {
         // Eight fillers and AccentColor make nine entries, so at two per leaf they need at least
         // five leaves.
         d.leafCapacity = 2;
         for (int i = 0; i < 8; ++i) {
           std::string name = "Color-" + std::to_string(i);
           // Inserting at the front pushes AccentColor to the end of the list. The identifiers
           // 1000 to 1007 stay clear of its 20419.
           d.facets.insert(d.facets.begin(), {name, std::uint16_t(1000 + i)});
           // The fillers are green, so a lookup that lands on the wrong entry returns green
           // instead of the expected red.
           d.renditions.insert(d.renditions.begin(), rendition(name, {}, {0, 1, 0, 1}));
         }
       },
       {1, 0, 0, 1}},
      {"many leaves under a branch, the colour in the first",
       [](CatalogDescription& d) {
         // Nine entries at three per leaf need at least three leaves. The fillers are appended
         // this time, which leaves AccentColor at the front.
         d.leafCapacity = 3;
         for (int i = 0; i < 8; ++i) {
           std::string name = "Color-" + std::to_string(i);
           d.facets.push_back({name, std::uint16_t(1000 + i)});
           d.renditions.push_back(rendition(name, {}, {0, 1, 0, 1}));
         }
       },
       {1, 0, 0, 1}},
      {"a system colour name after the components",
       [](CatalogDescription& d) {
         d.renditions[0].value = renditionValue(colorPayload(1, {0, 0, 1, 1}, 1, "RLOC\1\0\0\0\x0csystemPink"));
       },
       {0, 0, 1, 1}},
      {"a value longer than its parts",
       [](CatalogDescription& d) {
         // The 32 extra bytes belong to none of the parts, so a reader has to go by the lengths
         // stored in the value and not by the size of its block.
         d.renditions[0].value = renditionValue(colorPayload(1, {0, 0.5, 0, 1})) + std::string(32, '\xff');
       },
       {0, 0.5, 0, 1}},
      {"a colour set named twice: the first",
       [](CatalogDescription& d) {
         // The second facet has the same name but identifier 7777, and the black rendition added
         // next carries that number in attribute 17. Getting red back shows that the first facet's
         // identifier was followed.
         d.facets.push_back({"AccentColor", 7777});
         d.renditions.push_back(rendition("AccentColor", {{17, 7777}}, {0, 0, 0, 1}));
       },
       {1, 0, 0, 1}},
      {"extended sRGB clamped after reading",
       [](CatalogDescription& d) {
         // Out-of-range components must survive reading and be limited in the conversion: -0.25
         // becomes 0 and 1.25 becomes 1, while the green and alpha of 0.5 stay as they are.
         d.renditions[0].space = 4;
         d.renditions[0].components = {-0.25, 0.5, 1.25, 0.5};
       },
       {0, 0.5, 1, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogDescription catalogue;
    catalogue.facets = {{"AccentColor", 20419}};
    catalogue.appearances = kIOSAppearances;
    catalogue.renditions = {rendition("AccentColor")};
    // Has to come after the defaults are filled in, since several adjustments index renditions[0]
    // or insert around it.
    c.adjust(catalogue);
    std::optional<CatalogColorMatch> match = lookup(testing::buildAssetCatalog(catalogue));
    ASSERT_TRUE(match);
    EXPECT_DOUBLE_EQ(match->color.red, c.expected.red);
    EXPECT_DOUBLE_EQ(match->color.green, c.expected.green);
    EXPECT_DOUBLE_EQ(match->color.blue, c.expected.blue);
    EXPECT_DOUBLE_EQ(match->color.alpha, c.expected.alpha);
  }
}

// The two sets have different colours, blue and green, so the checks also show which facet was
// matched and not merely that something was found.
TEST(CatalogLookup, FacetNamesMatchByteForByte) {
  CatalogDescription catalogue;
  catalogue.facets = {{"App_Assets/Color-2", 11}, {"Café", 12}};
  catalogue.renditions = {rendition("App_Assets/Color-2", {}, {0, 0, 1, 1}), rendition("Café", {}, {0, 1, 0, 1})};
  const BuiltBom built = testing::buildAssetCatalog(catalogue);
  ASSERT_TRUE(lookup(built, "App_Assets/Color-2"));
  EXPECT_EQ(lookup(built, "App_Assets/Color-2")->color.blue, 1);
  ASSERT_TRUE(lookup(built, "Café"));
  EXPECT_EQ(lookup(built, "Café")->color.green, 1);
  // The same text in decomposed form is other bytes, and other bytes are another name.
  EXPECT_FALSE(lookup(built, "Cafe\xcc\x81"));
  // The part after the slash is not a name of its own; the path belongs to the facet name.
  EXPECT_FALSE(lookup(built, "Color-2"));
  // Letter case counts as well.
  EXPECT_FALSE(lookup(built, "app_assets/color-2"));
}

// Each case damages one thing in a catalogue whose only colour would otherwise be found.
// A damaged rendition or facet is passed over (nothing, or another of the same colour); damage to the
// catalogue's own structures is a FormatError.
TEST(CatalogLookup, DamagedEntriesArePassedOverADamagedCatalogueIsAFormatError) {
  // An intact value block, which the cases cut short or patch. The payload is also kept by itself,
  // so that its own tag can be broken before it is wrapped in a good header.
  std::string value = renditionValue(colorPayload(1, {1, 0, 0, 1}));
  std::string payload = colorPayload(1, {1, 0, 0, 1});
  // The inner lambda keeps its own copy of v, because it runs long after the argument given here
  // has gone.
  auto withValue = [](std::string v) { return [v](CatalogDescription& d) { d.renditions[0].value = v; }; };
  // Overwrites one little-endian field in a copy of the intact value. The block keeps its size, so
  // the patched field is the only thing that disagrees.
  auto patched = [&](std::size_t offset, std::uint32_t field) {
    std::string v = value;
    putLE32(v, offset, field);
    return v;
  };
  auto colour = [](std::uint32_t space, std::vector<double> components) {
    return renditionValue(colorPayload(space, components));
  };
  // Changes the last occurrence of the name in the built bytes. Both names must have the same
  // length, or everything stored after them would shift and the offsets in the file would be wrong
  // for another reason than the one tested.
  auto renameVariable = [](std::string from, std::string to) {
    return [from, to](BuiltBom& b) { b.bytes.replace(b.bytes.rfind(from), from.size(), to); };
  };
  using Describe = std::function<void(CatalogDescription&)>;
  using Damage = std::function<void(BuiltBom&)>;
  const Describe keep = [](CatalogDescription&) {};
  const Damage none = [](BuiltBom&) {};
  // A case can do its damage at two stages: describe changes the description before the catalogue
  // is built, and damage patches the finished bytes. The second is for faults in the built
  // structures, such as a key shorter than its format or a renamed variable.
  const struct {
    const char* what;
    Describe describe;
    Damage damage;
    // The catalogue's own structures, rather than one rendition or facet, which are passed over.
    bool catalogueDamaged = false;
  } cases[] = {
      {"an empty value block", withValue(""), none},
      {"a value shorter than its header", withValue(value.substr(0, 100)), none},
      {"a payload running past the value", withValue(patched(testing::kRenditionPayloadLengthOffset, 1000)), none},
      {"a TLV length overflowing the sum", withValue(patched(testing::kRenditionTlvLengthOffset, 0xFFFFFFFF)), none},
      {"no bitmaps", withValue(patched(testing::kRenditionBitmapCountOffset, 0)), none},
      {"a billion bitmaps", withValue(patched(testing::kRenditionBitmapCountOffset, 1000000000)), none},
      {"the rendition tag broken", withValue("X" + value.substr(1)), none},
      {"the colour tag broken", withValue(renditionValue("X" + payload.substr(1))), none},
      {"three components", withValue(colour(1, {1, 0, 0})), none},
      {"five components", withValue(colour(1, {1, 0, 0, 1, 1})), none},
      {"components running past the payload", withValue(renditionValue(payload.substr(0, 32))), none},
      {"an unknown colour space", withValue(colour(7, {1, 0, 0, 1})), none},
      {"a grey space with four components", withValue(colour(2, {1, 0, 0, 1})), none},
      {"an RGB space with two components", withValue(colour(1, {1, 1})), none},
      {"a component that is not a number", withValue(colour(1, {1, 0, NAN, 1})), none},
      {"no rendition for the colour set", [](CatalogDescription& d) { d.renditions.clear(); }, none},
      {"a facet token without an identifier", keep,
       [](BuiltBom& b) { b.bytes[b.blockOffset(b.trees["FACETKEYS"].values[0]) + 14] = 18; }},
      {"a facet token with more pairs than it holds", keep,
       [](BuiltBom& b) { b.bytes[b.blockOffset(b.trees["FACETKEYS"].values[0]) + 4] = 100; }},
      {"a rendition key shorter than the key format", keep,
       [](BuiltBom& b) { testing::putBE32(b.bytes, b.slotOffset(b.trees["RENDITIONS"].keys[0]) + 4, 4); }},
      {"a key format of no attributes", keep,
       [](BuiltBom& b) { putLE32(b.bytes, b.blockOffset(b.variables["KEYFORMAT"]) + 8, 0); }, true},
      {"a key format running past its block", keep,
       [](BuiltBom& b) { putLE32(b.bytes, b.blockOffset(b.variables["KEYFORMAT"]) + 8, 40); }, true},
      {"no catalogue header", keep, renameVariable("CARHEADER", "CARHEADEX"), true},
      {"no key format", keep, renameVariable("KEYFORMAT", "KEYFORMAX"), true},
      {"no facet tree", keep, renameVariable("FACETKEYS", "FACETKEYX"), true},
      {"no rendition tree", keep, renameVariable("RENDITIONS", "RENDITIONX"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogDescription catalogue;
    catalogue.facets = {{"AccentColor", 20419}};
    catalogue.appearances = kIOSAppearances;
    catalogue.renditions = {rendition("AccentColor")};
    const std::string intact = testing::buildAssetCatalog(catalogue).bytes;
    // Proves that the undamaged catalogue gives a colour, so that finding nothing afterwards can
    // be put down to the damage.
    ASSERT_TRUE(namedColorFromCatalog(MemoryByteSource(bytesOf(intact)), "AccentColor"));
    c.describe(catalogue);
    // Built again because describe may have changed the description. The damage step then uses the
    // offsets of this build.
    BuiltBom built = testing::buildAssetCatalog(catalogue);
    c.damage(built);
    MemoryByteSource damaged(bytesOf(built.bytes));
    // The two outcomes must not be confused: an exception in the second branch fails the test just
    // as a found colour does, so one bad entry may not make the whole catalogue unreadable.
    if (c.catalogueDamaged) {
      EXPECT_THROW(namedColorFromCatalog(damaged, "AccentColor"), FormatError);
    } else {
      EXPECT_FALSE(namedColorFromCatalog(damaged, "AccentColor"));
    }
  }
}

}  // namespace
}  // namespace feedsmith
