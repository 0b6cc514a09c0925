// Finding a named colour and choosing its rendition; see catalog_lookup.h.
#include "formats/catalog/catalog_lookup.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "formats/catalog/bom_store.h"
#include "formats/catalog/catalog_color.h"

namespace feedsmith {
namespace {

constexpr std::string_view kHeaderTag = "RATC";
constexpr std::uint32_t kMaxTokenLength = 4096;
// Colour values are a few hundred bytes; anything near this is not a colour.
constexpr std::uint32_t kMaxColorValueLength = 1 << 16;

// What the facet token says a rendition of the colour set must carry.
struct FacetAttributes {
  std::optional<std::uint16_t> identifier, element, part;
};

bool blockEquals(const BomStore& store, std::uint32_t id, std::string_view text) {
  if (bomBlockLength(store, id) != text.size()) return false;
  std::vector<std::uint8_t> bytes = readBomBlock(store, id, static_cast<std::uint32_t>(text.size()));
  return std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

FacetAttributes readFacetToken(const BomStore& store, std::uint32_t id) {
  std::vector<std::uint8_t> bytes = readBomBlock(store, id, kMaxTokenLength);
  ByteReader r(bytes);
  r.skip(4);  // legacy cursor hot spot
  std::uint16_t count = r.u16le();
  FacetAttributes facet;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint16_t attribute = r.u16le();
    std::uint16_t value = r.u16le();
    std::optional<std::uint16_t>* slot = nullptr;
    switch (static_cast<RenditionAttribute>(attribute)) {
      case RenditionAttribute::identifier: slot = &facet.identifier; break;
      case RenditionAttribute::element: slot = &facet.element; break;
      case RenditionAttribute::part: slot = &facet.part; break;
      default: break;
    }
    if (slot && !*slot) *slot = value;
  }
  return facet;
}

// The first facet named exactly `name` (bytes, case-sensitive); entries whose
// blocks cannot be read are passed over.
std::optional<FacetAttributes> findFacet(const BomStore& store, std::uint32_t tree, std::string_view name) {
  std::optional<FacetAttributes> found;
  walkBomTree(store, tree, [&](std::uint32_t key, std::uint32_t value) {
    if (found) return;
    try {
      if (blockEquals(store, key, name)) found = readFacetToken(store, value);
    } catch (const FormatError&) {
    }
  });
  return found;
}

// The appearance ids that mean "light" in this catalogue (iOS and macOS name it differently).
std::vector<std::uint16_t> lightAppearances(const BomStore& store) {
  std::vector<std::uint16_t> ids;
  std::optional<std::uint32_t> tree = bomVariable(store, "APPEARANCEKEYS");
  if (!tree) return ids;
  try {
    walkBomTree(store, *tree, [&](std::uint32_t key, std::uint32_t value) {
      try {
        if (blockEquals(store, key, "UIAppearanceLight") || blockEquals(store, key, "NSAppearanceNameAqua")) {
          std::vector<std::uint8_t> id = readBomBlockPrefix(store, value, 2);
          ids.push_back(ByteReader(id).u16le());
        }
      } catch (const FormatError&) {
      }
    });
  } catch (const FormatError&) {
    // The appearance names only refine the ranking; without them the default appearance still wins.
  }
  return ids;
}

using Rank = std::tuple<int, bool, int, std::uint16_t, unsigned>;

Rank rankOf(const RenditionKey& key, const std::vector<std::uint16_t>& light) {
  using A = RenditionAttribute;
  std::uint16_t appearance = key[A::appearance];
  int appearanceRank = appearance == 0 ? 0 : std::count(light.begin(), light.end(), appearance) ? 1 : 2;
  std::uint16_t idiom = key[A::idiom];
  int idiomRank = std::min<int>(idiom, 3);  // universal, phone, pad, then the rest

  // Everything else should be "any"; these are what name the colour set or are ranked above.
  static constexpr A kRanked[] = {A::element, A::part,  A::identifier,   A::appearance,
                                  A::idiom,   A::scale, A::localization, A::displayGamut};
  unsigned specific = key.unknownNonZero;
  for (std::size_t id = 0; id < key.values.size(); ++id) {
    bool ranked = std::find(std::begin(kRanked), std::end(kRanked), static_cast<A>(id)) != std::end(kRanked);
    if (!ranked && key.values[id] != 0) ++specific;
  }
  return {appearanceRank, key[A::localization] != 0, idiomRank, key[A::displayGamut], specific};
}

}  // namespace

std::optional<CatalogColorMatch> findCatalogColor(const ByteSource& source, std::string_view name) {
  std::optional<BomStore> store = openBomStore(source);
  if (!store) return std::nullopt;

  std::optional<std::uint32_t> header = bomVariable(*store, "CARHEADER");
  if (!header) throw FormatError("catalogue without its header");
  std::vector<std::uint8_t> tag = readBomBlockPrefix(*store, *header, 4);
  if (std::string_view(reinterpret_cast<const char*>(tag.data()), 4) != kHeaderTag)
    throw FormatError("catalogue header without its tag");

  RenditionKeyFormat format = readRenditionKeyFormat(*store);
  std::optional<std::uint32_t> facets = bomVariable(*store, "FACETKEYS");
  std::optional<std::uint32_t> renditions = bomVariable(*store, "RENDITIONS");
  if (!facets || !renditions) throw FormatError("catalogue without its trees");

  if (name.empty()) return std::nullopt;
  std::optional<FacetAttributes> facet = findFacet(*store, *facets, name);
  if (!facet || !facet->identifier) return std::nullopt;

  std::vector<std::uint16_t> light = lightAppearances(*store);
  const std::uint32_t keyLength = static_cast<std::uint32_t>(format.size() * 2);
  using A = RenditionAttribute;

  std::optional<CatalogColorMatch> best;
  Rank bestRank;
  walkBomTree(*store, *renditions, [&](std::uint32_t keyBlock, std::uint32_t valueBlock) {
    try {
      RenditionKey key = decodeRenditionKey(format, readBomBlockPrefix(*store, keyBlock, keyLength));
      if (key[A::identifier] != *facet->identifier) return;
      if (facet->element && key[A::element] != *facet->element) return;
      if (facet->part && key[A::part] != *facet->part) return;

      Rank rank = rankOf(key, light);
      // Only a strictly better candidate replaces the one we have, so of
      // identical keys the first one stays.
      if (best && (rank > bestRank || (rank == bestRank && key.raw >= best->key.raw))) return;

      std::optional<StoredColor> stored = decodeColorRendition(readBomBlock(*store, valueBlock, kMaxColorValueLength));
      if (!stored) return;
      std::optional<Color> color = deviceColorFromCatalog(stored->colorSpace, stored->components);
      if (!color) return;
      best = CatalogColorMatch{std::move(key), std::move(*stored), *color};
      bestRank = rank;
    } catch (const FormatError&) {
      // One unreadable rendition does not spoil the others.
    }
  });
  return best;
}

}  // namespace feedsmith
