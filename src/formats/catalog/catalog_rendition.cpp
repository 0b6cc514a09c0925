// Rendition keys and colour renditions; see catalog_rendition.h.
#include "formats/catalog/catalog_rendition.h"

#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "formats/catalog/catalog_color.h"

namespace feedsmith {
namespace {

// Tags are little-endian four-character codes, so the file holds them reversed.
constexpr std::string_view kKeyFormatTag = "tmfk";
constexpr std::string_view kRenditionTag = "ISTC";
constexpr std::string_view kColorTag = "RLOC";

// Real key formats list 7 to 21 attributes.
constexpr std::uint32_t kMaxKeyAttributes = 64;
constexpr std::uint32_t kMaxKeyFormatLength = 4096;

constexpr std::uint16_t kColorLayout = 1009;
constexpr std::size_t kRenditionNameOffset = 40;
constexpr std::size_t kRenditionNameLength = 128;
// Every real rendition has one bitmap; a few more are tolerated, thousands are not.
constexpr std::uint32_t kMaxBitmaps = 64;

bool hasTag(ByteReader& r, std::string_view tag) { return r.text(4) == tag; }

RenditionKeyFormat readAttributeIds(ByteReader& r) {
  std::uint32_t count = r.u32le();
  if (count == 0 || count > kMaxKeyAttributes) throw FormatError("bad key format attribute count");
  RenditionKeyFormat format;
  for (std::uint32_t i = 0; i < count; ++i) format.push_back(r.u32le());
  return format;
}

}  // namespace

RenditionKeyFormat readRenditionKeyFormat(const BomStore& store) {
  if (std::optional<std::uint32_t> block = bomVariable(store, "KEYFORMAT")) {
    std::vector<std::uint8_t> bytes = readBomBlock(store, *block, kMaxKeyFormatLength);
    ByteReader r(bytes);
    if (!hasTag(r, kKeyFormatTag)) throw FormatError("key format without its tag");
    r.skip(4);  // version
    return readAttributeIds(r);
  }
  // Some catalogues carry only this older form, which has no tag or version.
  if (std::optional<std::uint32_t> block = bomVariable(store, "KEYFORMATWORKAROUND")) {
    std::vector<std::uint8_t> bytes = readBomBlock(store, *block, kMaxKeyFormatLength);
    ByteReader r(bytes);
    return readAttributeIds(r);
  }
  throw FormatError("catalogue without a key format");
}

RenditionKey decodeRenditionKey(const RenditionKeyFormat& format, Bytes bytes) {
  RenditionKey key;
  ByteReader r(bytes);
  std::array<bool, kKnownRenditionAttributes> seen{};
  for (std::uint32_t id : format) {
    std::uint16_t value = r.u16le();
    if (id >= kKnownRenditionAttributes) {
      if (value != 0) ++key.unknownNonZero;
    } else if (!seen[id]) {  // a format naming an attribute twice: the first one counts
      seen[id] = true;
      key.values[id] = value;
    }
  }
  key.raw.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(r.position()));
  return key;
}

std::optional<StoredColor> decodeColorRendition(Bytes bytes) {
  ByteReader r(bytes);
  if (!hasTag(r, kRenditionTag)) throw FormatError("rendition without its tag");
  r.seek(36);
  if (r.u16le() != kColorLayout) return std::nullopt;
  r.seek(kRenditionNameOffset + kRenditionNameLength);
  std::uint32_t tlvLength = r.u32le();
  std::uint32_t bitmapCount = r.u32le();
  if (bitmapCount == 0 || bitmapCount > kMaxBitmaps) throw FormatError("bad rendition bitmap count");
  // Cumulative lengths, one more than the bitmaps; the last one is the payload's.
  std::uint32_t payloadLength = 0;
  for (std::uint32_t i = 0; i <= bitmapCount; ++i) payloadLength = r.u32le();
  // The TLV list says nothing about a colour; step over it as a whole.
  Bytes payload = subrange(bytes, checkedAdd(r.position(), tlvLength), payloadLength, "colour payload");

  ByteReader p(payload);
  if (!hasTag(p, kColorTag)) throw FormatError("colour payload without its tag");
  p.skip(4);  // version
  std::uint32_t info = p.u32le();
  // Bits 8-10 may announce a system colour name after the components; the
  // components are still the colour, so the name is not read.
  StoredColor color;
  color.colorSpace = static_cast<std::uint8_t>(info & 0xFF);
  std::optional<unsigned> expected = catalogColorComponentCount(color.colorSpace);
  if (!expected) throw FormatError("unknown colour space");
  std::uint32_t count = p.u32le();
  if (count != *expected) throw FormatError("component count does not fit the colour space");
  for (std::uint32_t i = 0; i < count; ++i) {
    double component = std::bit_cast<double>(p.u64le());
    if (!std::isfinite(component)) throw FormatError("colour component is not a number");
    color.components.push_back(component);
  }
  return color;
}

}  // namespace feedsmith
