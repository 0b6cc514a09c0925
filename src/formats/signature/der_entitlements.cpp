// The bounded DER reader for entitlements; see der_entitlements.h.
#include "formats/signature/der_entitlements.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "formats/plist/plist_readers.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

// Decodes a DER entitlements body into a property-list dictionary by recursive descent.
// decodeDerEntitlements peels off the outer element and the version, then dictionaryValue walks
// the entries and value turns each item into a property-list value, the two calling each other for
// nested containers. readElement cuts out one element at a time, and each container is read
// through a ByteReader over its own content, so a child's length cannot reach past its parent. The
// depth passed down limits the recursion.
constexpr std::uint8_t kTagBoolean = 0x01;
constexpr std::uint8_t kTagInteger = 0x02;
constexpr std::uint8_t kTagOctetString = 0x04;
constexpr std::uint8_t kTagUtf8String = 0x0C;
constexpr std::uint8_t kTagSequence = 0x30;
constexpr std::uint8_t kTagEntitlements = 0x70;  // [APPLICATION 16], constructed
constexpr std::uint8_t kTagDictionary = 0xB0;    // [CONTEXT 16], constructed

// The content is a view into the blob being decoded, so an Element must not outlive that buffer.
struct Element {
  std::uint8_t tag = 0;
  Bytes content;
};

// The next tag-length-value inside `r`; its content is checked to lie inside `r`'s bytes.
Element readElement(ByteReader& r) {
  Element e;
  e.tag = r.u8();
  // Five set low bits mean the tag number continues in further bytes, which would otherwise be
  // taken for the length.
  if ((e.tag & 0x1F) == 0x1F) throw FormatError("DER entitlements use a high tag number");
  const std::uint8_t first = r.u8();
  std::uint64_t length = first;
  // Without this test 0x80 would pass for a plain length of 128, since the branch below takes only
  // larger values.
  if (first == 0x80) throw FormatError("DER entitlements use an indefinite length");
  if (first > 0x80) {
    // The low seven bits count the length bytes that follow: 82 01 00 gives width 2 and length
    // 256.
    const unsigned width = first & 0x7F;
    if (width > 4) throw FormatError("DER entitlements use an over-wide length");
    length = r.uintBE(width);
  }
  e.content = r.bytes(length);  // FormatError when it passes the parent's end
  return e;
}

std::string_view asText(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

std::int64_t integerValue(Bytes content) {
  // Empty content has no sign byte to look at, and more than eight bytes would shift leading ones
  // out of the result.
  if (content.empty() || content.size() > 8) throw FormatError("DER entitlements hold an unsupported integer");
  // Two's complement, big-endian: start from the sign.
  std::uint64_t v = (content[0] & 0x80) ? ~std::uint64_t(0) : 0;
  // The starting ones stay above the bytes shifted in: FF 7F becomes -129, while 00 80 starts from
  // zero and gives 128.
  for (std::uint8_t c : content) v = (v << 8) | c;
  return static_cast<std::int64_t>(v);
}

// Declared ahead because value and dictionaryValue call each other.
PlistDictionary dictionaryValue(Bytes content, unsigned depth);

// `depth` is the number of containers already around the element; scalars ignore it.
PlistValue value(const Element& e, unsigned depth) {
  switch (e.tag) {
    case kTagBoolean:
      if (e.content.size() != 1) throw FormatError("DER entitlements hold a malformed boolean");
      return PlistValue{e.content[0] != 0};
    case kTagInteger: return PlistValue{integerValue(e.content)};
    case kTagUtf8String: return PlistValue{validUtf8(asText(e.content))};
    case kTagOctetString: return PlistValue{PlistData(e.content.begin(), e.content.end())};
    case kTagSequence: {
      if (depth >= kMaxPlistDepth) throw FormatError("DER entitlements are nested too deeply");
      PlistArray array;
      ByteReader r(e.content);
      while (!r.atEnd()) array.push_back(value(readElement(r), depth + 1));
      return PlistValue{std::move(array)};
    }
    // The depth goes on unchanged because dictionaryValue makes the limit check itself.
    case kTagDictionary: return PlistValue{dictionaryValue(e.content, depth)};
    default: throw FormatError("DER entitlements hold a value of an unknown type");
  }
}

PlistDictionary dictionaryValue(Bytes content, unsigned depth) {
  if (depth >= kMaxPlistDepth) throw FormatError("DER entitlements are nested too deeply");
  // Gathered first and built in one pass: inserting key by key would scan the
  // dictionary each time, and a hostile blob can hold a million keys.
  std::vector<PlistDictionary::Entry> entries;
  ByteReader r(content);
  while (!r.atEnd()) {
    Element entry = readElement(r);
    if (entry.tag != kTagSequence) throw FormatError("DER entitlements entry is not a sequence");
    ByteReader pair(entry.content);
    Element key = readElement(pair);
    if (key.tag != kTagUtf8String) throw FormatError("DER entitlements key is not text");
    if (pair.atEnd()) throw FormatError("DER entitlements entry has no value");
    Element item = readElement(pair);
    if (!pair.atEnd()) throw FormatError("DER entitlements entry has more than a key and a value");
    entries.emplace_back(validUtf8(asText(key.content)), value(item, depth + 1));
  }
  return PlistDictionary::fromEntries(std::move(entries));
}

}  // namespace

PlistDictionary decodeDerEntitlements(Bytes der) {
  ByteReader r(der);
  Element top = readElement(r);
  if (top.tag != kTagEntitlements) throw FormatError("DER entitlements have the wrong outer tag");
  ByteReader inner(top.content);
  Element version = readElement(inner);
  // The tag is tested first, so integerValue runs only on an INTEGER's content.
  if (version.tag != kTagInteger || integerValue(version.content) != 1)
    throw FormatError("DER entitlements have an unknown format version");
  Element dictionary = readElement(inner);
  if (dictionary.tag != kTagDictionary) throw FormatError("DER entitlements hold no dictionary");
  return dictionaryValue(dictionary.content, 0);
}

}  // namespace feedsmith
