// A bounded reader for binary property lists (`bplist00`).
//
// We read these ourselves rather than through libplist 2.2, whose binary
// reader trusts offsets it should check. Every offset and count from the file
// goes through ByteReader/subrange, references are checked against the object
// count, a reference back to an object still being read is refused as a
// cycle, and nesting stops at kMaxPlistDepth.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "formats/plist/plist_readers.h"

namespace feedsmith {
namespace {

// Decodes a binary property list into a PlistValue tree by following object numbers from the
// trailer's top object down. The entry function checks size and magic, then the reader's
// constructor validates the trailer at the end of the bytes before any object is touched. From
// there each number is looked up in the offset table, the marker byte found there selects the
// decoding, and containers recurse into the numbers they list. The recursion shares one path of
// open containers and one budget. Nothing is cached, so an object referenced twice is decoded and
// charged twice.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

bool validWidth(unsigned width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// Does not check `cp`: callers must keep out surrogates and values above 0x10FFFF. For example
// 0xE9 takes the two-byte branch and gives C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16BE code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(Bytes units) {
  std::string out;
  out.reserve(units.size());
  ByteReader r(units);
  // The length must be even, or the last u16be has only one byte to read; the caller passes twice
  // a unit count.
  while (!r.atEnd()) {
    std::uint32_t u = r.u16be();
    // Looks at the next unit without consuming it, so one that is no low surrogate gets its own
    // round. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, while D83D 0041 gives U+FFFD and
    // then "A".
    if (u >= 0xD800 && u <= 0xDBFF && r.remaining() >= 2) {
      std::size_t at = r.position();
      std::uint32_t next = (std::uint32_t(units[at]) << 8) | units[at + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        r.skip(2);
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        continue;
      }
    }
    appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

// Apple writes marker 0x5n only for ASCII; other bytes are taken as Latin-1 so the result is always UTF-8.
std::string asciiToUtf8(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t c : bytes) appendUtf8(out, c);
  return out;
}

class BinaryPlistReader {
 public:
  explicit BinaryPlistReader(Bytes data) : data_(data) {
    // Also keeps the subtractions of kTrailerSize below from wrapping.
    if (data.size() < kHeaderSize + kTrailerSize) throw plistDamaged("it is too short");
    ByteReader trailer(subrange(data, data.size() - kTrailerSize, kTrailerSize));
    // The fields read here fill the trailer exactly: 6 skipped bytes, 2 one-byte widths and 3
    // eight-byte numbers make 32.
    trailer.skip(6);
    offsetSize_ = trailer.u8();
    refSize_ = trailer.u8();
    objectCount_ = trailer.u64be();
    std::uint64_t top = trailer.u64be();
    tableOffset_ = trailer.u64be();
    if (!validWidth(offsetSize_) || !validWidth(refSize_)) throw plistDamaged("its trailer has an invalid size");
    if (objectCount_ == 0 || top >= objectCount_) throw plistDamaged("its top object is out of range");
    // The count can be any 64-bit number, so an unchecked product could wrap to a small one and
    // pass the range test. Once this has passed, the arithmetic in objectOffset cannot overflow.
    std::uint64_t tableEnd =
        checkedAdd(tableOffset_, checkedMul(objectCount_, offsetSize_, "offset table"), "offset table");
    if (tableOffset_ < kHeaderSize || tableEnd > data.size() - kTrailerSize)
      throw plistDamaged("its offset table lies outside the file");
    // Objects sit between the header and the offset table.
    objects_ = subrange(data, 0, tableOffset_);
    top_ = top;
  }

  PlistValue read() { return readObject(top_, 0); }

 private:
  // With the table at 100 and two-byte entries, object 3 has its offset in bytes 106 and 107.
  // Offsets count from the start of the file, as objects_ does, so readObject can seek to them
  // unchanged.
  std::uint64_t objectOffset(std::uint64_t index) {
    if (index >= objectCount_) throw plistDamaged("a reference is out of range");
    ByteReader r(subrange(data_, tableOffset_ + index * offsetSize_, offsetSize_));
    std::uint64_t offset = r.uintBE(offsetSize_);
    if (offset < kHeaderSize || offset >= tableOffset_) throw plistDamaged("an object offset is out of range");
    return offset;
  }

  // The count of a data, string or container object: the low nibble, or an integer object after the marker.
  std::uint64_t count(ByteReader& r, std::uint8_t low) {
    // Nibbles 0 to 14 are the count itself. For 5F 10 14 the nibble is 15, marker 10 announces a
    // one-byte integer, and the count is 20. `r` is left at the first content byte.
    if (low != 0x0F) return low;
    std::uint8_t marker = r.u8();
    if ((marker >> 4) != 0x1) throw plistDamaged("a length is not an integer");
    unsigned width = 1u << (marker & 0x0F);
    if (width > 8) throw plistDamaged("a length is too wide");
    return r.uintBE(width);
  }

  std::vector<std::uint64_t> references(ByteReader& r, std::uint64_t n) {
    // Taking the bytes first proves that the file really holds `n` references, so the reserve
    // below cannot be driven by an invented count.
    ByteReader refs(r.bytes(checkedMul(n, refSize_, "reference list")));
    std::vector<std::uint64_t> out;
    out.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(refs.uintBE(refSize_));
    return out;
  }

  PlistValue readObject(std::uint64_t index, unsigned depth) {
    // Each object gets its own reader, so decoding a child never moves its parent's position.
    ByteReader r(objects_);
    r.seek(objectOffset(index));
    std::uint8_t marker = r.u8();
    switch (marker >> 4) {
      case 0xA:
      case 0xC: return readArray(r, marker & 0x0F, index, depth);
      case 0xD: return readDictionary(r, marker & 0x0F, index, depth);
      default: return readScalar(r, marker);
    }
  }

  // An object without references, whose marker `r` has just read.
  PlistValue readScalar(ByteReader& r, std::uint8_t marker) {
    std::uint8_t type = marker >> 4, low = marker & 0x0F;
    switch (type) {
      case 0x0:
        if (low == 0x8 || low == 0x9) {
          budget_.charge(0);
          return PlistValue{low == 0x9};
        }
        throw plistDamaged("it holds a null or unknown object");
      case 0x1: {
        if (low > 4) throw plistDamaged("an integer is too wide");
        unsigned width = 1u << low;
        Bytes raw = r.bytes(width);
        // 16-byte integers hold values above INT64_MAX; we keep their low 64 bits.
        ByteReader value(raw.subspan(width > 8 ? width - 8 : 0));
        budget_.charge(0);
        // Only eight-byte and wider integers can come out negative: 10 FF is 255, but an
        // eight-byte integer of all FF is -1.
        return PlistValue{static_cast<std::int64_t>(value.uintBE(std::min(width, 8u)))};
      }
      case 0x2: {
        budget_.charge(0);
        if (low == 2) return PlistValue{static_cast<double>(std::bit_cast<float>(r.u32be()))};
        if (low == 3) return PlistValue{std::bit_cast<double>(r.u64be())};
        throw plistDamaged("a real has an unsupported size");
      }
      case 0x3:
        if (marker != 0x33) throw plistDamaged("a date has an unsupported size");
        budget_.charge(0);
        return PlistValue{PlistDate{std::bit_cast<double>(r.u64be())}};
      case 0x4: {
        Bytes raw = r.bytes(count(r, low));
        // Charged after the bytes are known to exist and before they are copied.
        budget_.charge(raw.size());
        return PlistValue{PlistData(raw.begin(), raw.end())};
      }
      case 0x5: {
        Bytes raw = r.bytes(count(r, low));
        // A byte of 0x80 or more becomes two UTF-8 bytes, so twice the length covers the worst
        // case.
        budget_.charge(raw.size() * 2);
        return PlistValue{asciiToUtf8(raw)};
      }
      case 0x6: {
        // The count is in code units, not bytes; unchecked, a count of 2^63 would double to 0.
        Bytes raw = r.bytes(checkedMul(count(r, low), 2, "string length"));
        // Two bytes of input give at most three of UTF-8, which this charge covers.
        budget_.charge(raw.size() * 2);
        return PlistValue{utf16ToUtf8(raw)};
      }
      case 0x8: {
        // The nibble is the width less one: 80 has one byte, 87 has eight. The result is a plain
        // integer, which callers cannot tell from a 0x1 object.
        unsigned width = low + 1u;
        if (width > 8) throw plistDamaged("a UID is too wide");
        budget_.charge(0);
        return PlistValue{static_cast<std::int64_t>(r.uintBE(width))};
      }
      default: throw plistDamaged("it holds an object of an unsupported type");
    }
  }

  // Arrays and sets (0xC) alike: the items in their order.
  PlistValue readArray(ByteReader& r, std::uint8_t low, std::uint64_t index, unsigned depth) {
    std::uint64_t n = count(r, low);
    std::vector<std::uint64_t> refs = references(r, n);
    enter(index, depth);
    // Pays for all the slots before reserving them; the items' own charges come on top.
    budget_.charge(checkedMul(n, sizeof(PlistValue)));
    PlistArray items;
    items.reserve(refs.size());
    for (std::uint64_t ref : refs) items.push_back(readObject(ref, depth + 1));
    leave();
    return PlistValue{std::move(items)};
  }

  PlistValue readDictionary(ByteReader& r, std::uint8_t low, std::uint64_t index, unsigned depth) {
    std::uint64_t n = count(r, low);
    std::vector<std::uint64_t> keys = references(r, n);
    // All key references come before all value references, so the pair `i` is keys[i] with
    // values[i].
    std::vector<std::uint64_t> values = references(r, n);
    enter(index, depth);
    budget_.charge(checkedMul(n, sizeof(PlistDictionary::Entry)));
    std::vector<PlistDictionary::Entry> entries;
    entries.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // A key is decoded like any other object, so it must be entered in the path and depth rules
      // too: one that refers back to this dictionary is refused as a cycle.
      PlistValue key = readObject(keys[i], depth + 1);
      if (!key.isString()) throw plistDamaged("a dictionary key is not a string");
      entries.emplace_back(std::move(*std::get_if<std::string>(&key.value)), readObject(values[i], depth + 1));
    }
    leave();
    return PlistValue{PlistDictionary::fromEntries(std::move(entries))};
  }

  // Only containers come here, so they may sit at depths 0 to 63 and a scalar at 64. The path
  // holds just the open ancestors: an array listing object 1 twice is accepted, but 0 to 1 and
  // back to 0 is refused. Checking depth first keeps the search short.
  void enter(std::uint64_t index, unsigned depth) {
    if (depth >= kMaxPlistDepth) throw plistDamaged("it is nested too deeply");
    if (std::find(path_.begin(), path_.end(), index) != path_.end()) throw plistDamaged("it refers to itself");
    path_.push_back(index);
  }
  // Must match each successful enter. An exception skips it, which is harmless only because the
  // reader is dropped with the failed parse.
  void leave() { path_.pop_back(); }

  // Kept beside objects_ because the offset table lies past the end of that range.
  Bytes data_;
  Bytes objects_;
  unsigned offsetSize_ = 0, refSize_ = 0;
  std::uint64_t objectCount_ = 0, tableOffset_ = 0, top_ = 0;
  std::vector<std::uint64_t> path_;  // containers being read, to refuse cycles
  PlistBudget budget_;
};

}  // namespace

PlistValue parseBinaryPlist(Bytes data) {
  if (data.size() > kMaxPlistBytes) throw plistDamaged("it is too large");
  if (data.size() < kHeaderSize || std::memcmp(data.data(), "bplist00", kHeaderSize) != 0)
    throw plistDamaged("it is not a binary property list");
  return BinaryPlistReader(data).read();
}

}  // namespace feedsmith
