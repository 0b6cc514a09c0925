// Renditions of a compiled asset catalogue: their keys and their colour values.
//
// Every rendition is stored under a key of 16-bit attribute values whose order
// the catalogue's key format names (it differs from file to file), and a value
// that starts with a fixed rendition header. For colour sets the value ends in
// a small colour payload: a colour space id and one to four doubles. All of it
// is little-endian, unlike the container around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/catalog/bom_store.h"
#include "util/byte_reader.h"

namespace feedsmith {

enum class RenditionAttribute : std::uint32_t {
  look = 0,
  element = 1,
  part = 2,
  size = 3,
  direction = 4,
  placeholder = 5,
  value = 6,
  appearance = 7,
  dimension1 = 8,
  dimension2 = 9,
  state = 10,
  layer = 11,
  scale = 12,
  localization = 13,
  presentationState = 14,
  idiom = 15,
  subtype = 16,
  identifier = 17,
  previousValue = 18,
  previousState = 19,
  horizontalSizeClass = 20,
  verticalSizeClass = 21,
  memoryClass = 22,
  graphicsClass = 23,
  displayGamut = 24,
  deploymentTarget = 25,
  glyphWeight = 26,
  glyphSize = 27,
};
inline constexpr std::size_t kKnownRenditionAttributes = 28;

// The attribute ids of every rendition key, in key order.
using RenditionKeyFormat = std::vector<std::uint32_t>;

// A decoded rendition key. Attributes the key format does not list are 0.
struct RenditionKey {
  std::array<std::uint16_t, kKnownRenditionAttributes> values{};
  unsigned unknownNonZero = 0;  // attributes with ids we do not know that are not 0
  std::vector<std::uint8_t> raw;

  std::uint16_t operator[](RenditionAttribute attribute) const { return values[static_cast<std::size_t>(attribute)]; }
};

// The catalogue's key format (KEYFORMAT, else KEYFORMATWORKAROUND); FormatError
// when neither is there or the one found is damaged.
RenditionKeyFormat readRenditionKeyFormat(const BomStore& store);

// The key in `bytes`; FormatError when it is shorter than the format needs
// (bytes beyond that are ignored).
RenditionKey decodeRenditionKey(const RenditionKeyFormat& format, Bytes bytes);

// The colour payload of a rendition, as stored: no conversion yet.
struct StoredColor {
  std::uint8_t colorSpace = 0;
  std::vector<double> components;  // r, g, b, a or white, a
};

// The colour held by the rendition value `bytes`: nothing when the rendition
// is not a colour (an image, an icon, a gradient), FormatError when it is one
// but damaged, holds an unknown colour space, or component values that are
// not finite numbers or do not fit its space.
std::optional<StoredColor> decodeColorRendition(Bytes bytes);

}  // namespace feedsmith
