// Decoding deflate blocks without their window; see windowless_inflate.h.
//
// Deliberately plain: it decodes the last megabytes of an entry, not the
// whole, so one lookup table per code and a byte-at-a-time copy are enough.
// It is also strict where a compressor never strays (over-full or incomplete
// codes, an end-of-block without a code), since most bit positions a search
// tries are not block starts and should be refused within a few bits.
#include "formats/zip/windowless_inflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace feedsmith {
namespace {

constexpr int kMaxCodeBits = 15;
// Steps between looks at the cancel flag: often enough to end within a fraction of a millisecond.
constexpr std::uint64_t kStepsBetweenLooks = 1 << 14;

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }
constexpr std::size_t kWindow = 32768;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Bits of the input, lowest first. Reads past the end fail rather than invent zeros.
class BitReader {
 public:
  BitReader(std::span<const std::uint8_t> data, std::uint64_t startBit) : data_(data), next_(startBit / 8) {
    refill();
    const auto skip = static_cast<int>(startBit % 8);
    if (count_ >= skip) drop(skip);
    else ok_ = false;
  }
  bool ok() const { return ok_; }
  void refill() {
    while (count_ <= 56 && next_ < data_.size()) {
      buffer_ |= std::uint64_t{data_[next_++]} << count_;
      count_ += 8;
    }
  }
  // The next `n` (at most 32) bits without taking them; missing bits read as zero, `available` says how many are real.
  std::uint32_t peek(int n) {
    if (count_ < n) refill();
    return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
  }
  int available() const { return count_; }
  void drop(int n) {
    buffer_ >>= n;
    count_ -= n;
  }
  std::uint32_t take(int n) {
    const std::uint32_t value = peek(n);
    if (count_ < n) {
      ok_ = false;
      return 0;
    }
    drop(n);
    return value;
  }
  // Drops the bits to the next byte boundary and hands over the byte position there.
  std::size_t alignedByte() {
    drop(count_ % 8);
    const std::size_t at = next_ - static_cast<std::size_t>(count_ / 8);
    buffer_ = 0;
    count_ = 0;
    next_ = at;
    return at;
  }
  void seekByte(std::size_t at) {
    next_ = at;
    buffer_ = 0;
    count_ = 0;
  }
  std::uint64_t bitsUsed() const { return std::uint64_t{next_} * 8 - static_cast<std::uint64_t>(count_); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t next_;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
  bool ok_ = true;
};

// A canonical Huffman code as one table indexed by its longest code's bits.
struct HuffmanTable {
  std::vector<std::uint32_t> entries;  // symbol << 4 | length; 0 where no code lands
  int bits = 0;

  // False when the lengths over-fill the code, or leave it incomplete beyond
  // the one case deflate allows (a single code of one bit).
  bool build(const std::uint8_t* lengths, std::size_t count) {
    std::array<int, kMaxCodeBits + 1> perLength{};
    for (std::size_t i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    int left = 1, used = 0;
    bits = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      left = left * 2 - perLength[length];
      if (left < 0) return false;
      used += perLength[length];
      if (perLength[length] > 0) bits = length;
    }
    if (left > 0 && !(used == 1 && perLength[1] == 1) && used != 0) return false;
    entries.assign(bits == 0 ? 0 : std::size_t{1} << bits, 0);
    std::array<std::uint32_t, kMaxCodeBits + 2> nextCode{};
    std::uint32_t code = 0;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
      nextCode[length] = code;
      code = (code + static_cast<std::uint32_t>(perLength[length])) << 1;
    }
    for (std::size_t symbol = 0; symbol < count; ++symbol) {
      const int length = lengths[symbol];
      if (length == 0) continue;
      const std::uint32_t value = nextCode[length]++;
      std::uint32_t reversed = 0;
      for (int b = 0; b < length; ++b) reversed |= ((value >> b) & 1u) << (length - 1 - b);
      for (std::uint32_t i = reversed; i < entries.size(); i += std::uint32_t{1} << length)
        entries[i] = static_cast<std::uint32_t>(symbol) << 4 | static_cast<std::uint32_t>(length);
    }
    return true;
  }

  // The next symbol, or -1 where the bits hold no code.
  int decode(BitReader& in) const {
    if (bits == 0) return -1;
    const std::uint32_t entry = entries[in.peek(bits)];
    const int length = static_cast<int>(entry & 15);
    if (length == 0 || length > in.available()) return -1;
    in.drop(length);
    return static_cast<int>(entry >> 4);
  }
};

const HuffmanTable& fixedLiterals() {
  static const HuffmanTable table = [] {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    HuffmanTable t;
    t.build(lengths.data(), lengths.size());
    return t;
  }();
  return table;
}

const HuffmanTable& fixedDistances() {
  static const HuffmanTable table = [] {
    std::array<std::uint8_t, 32> lengths{};
    lengths.fill(5);
    HuffmanTable t;
    t.build(lengths.data(), lengths.size());
    return t;
  }();
  return table;
}

// Reads a dynamic block's code description into the two tables.
bool readDynamicCodes(BitReader& in, HuffmanTable& literals, HuffmanTable& distances) {
  const std::uint32_t literalCount = in.take(5) + 257, distanceCount = in.take(5) + 1, lengthCount = in.take(4) + 4;
  if (!in.ok() || literalCount > 286 || distanceCount > 30) return false;
  std::array<std::uint8_t, 19> codeLengths{};
  for (std::uint32_t i = 0; i < lengthCount; ++i)
    codeLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.take(3));
  HuffmanTable lengthCode;
  if (!in.ok() || !lengthCode.build(codeLengths.data(), codeLengths.size())) return false;

  std::array<std::uint8_t, 286 + 30> lengths{};
  const std::uint32_t total = literalCount + distanceCount;
  for (std::uint32_t i = 0; i < total;) {
    const int symbol = lengthCode.decode(in);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    std::uint32_t repeat = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + in.take(2);
    } else if (symbol == 17) {
      repeat = 3 + in.take(3);
    } else {
      repeat = 11 + in.take(7);
    }
    if (!in.ok() || repeat > total - i) return false;
    std::fill_n(lengths.begin() + i, repeat, value);
    i += repeat;
  }
  if (lengths[256] == 0) return false;  // a block must be able to end
  return literals.build(lengths.data(), literalCount) && distances.build(lengths.data() + literalCount, distanceCount);
}

}  // namespace

std::optional<WindowlessOutput> inflateWithoutWindow(std::span<const std::uint8_t> data, std::uint64_t startBit,
                                                     std::size_t maxOutput, std::uint64_t& budget, bool* tooLarge,
                                                     const std::atomic<bool>* cancel) {
  auto overflow = [tooLarge]() -> std::optional<WindowlessOutput> {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  };
  if (startBit >= std::uint64_t{data.size()} * 8) return std::nullopt;
  BitReader in(data, startBit);
  WindowlessOutput out;
  auto& bytes = out.bytes;
  auto& unknown = out.unknown;
  HuffmanTable dynamicLiterals, dynamicDistances;
  for (bool final = false; !final;) {
    if (budget == 0 || cancelled(cancel)) return std::nullopt;
    --budget;
    final = in.take(1) == 1;
    const std::uint32_t type = in.take(2);
    if (!in.ok() || type == 3) return std::nullopt;
    ++out.blocks;
    if (type == 0) {
      const std::size_t at = in.alignedByte();
      if (data.size() - at < 4) return std::nullopt;
      const std::size_t length = data[at] | std::size_t{data[at + 1]} << 8;
      const std::size_t complement = data[at + 2] | std::size_t{data[at + 3]} << 8;
      if ((length ^ 0xffff) != complement || data.size() - at - 4 < length) return std::nullopt;
      if (length > maxOutput - bytes.size()) return overflow();
      if (length > budget) return std::nullopt;
      budget -= length;
      bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   data.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
      unknown.resize(bytes.size(), 0);
      in.seekByte(at + 4 + length);
      continue;
    }
    const HuffmanTable* literals = &fixedLiterals();
    const HuffmanTable* distances = &fixedDistances();
    if (type == 2) {
      if (!readDynamicCodes(in, dynamicLiterals, dynamicDistances)) return std::nullopt;
      literals = &dynamicLiterals;
      distances = &dynamicDistances;
    }
    for (;;) {
      if (budget == 0 || (budget % kStepsBetweenLooks == 0 && cancelled(cancel))) return std::nullopt;
      --budget;
      const int symbol = literals->decode(in);
      if (symbol < 0) return std::nullopt;
      if (symbol < 256) {
        if (bytes.size() >= maxOutput) return overflow();
        bytes.push_back(static_cast<std::uint8_t>(symbol));
        unknown.push_back(0);
        continue;
      }
      if (symbol == 256) break;
      if (symbol > 285) return std::nullopt;
      const std::size_t length = kLengthBase[symbol - 257] + in.take(kLengthExtra[symbol - 257]);
      const int distanceSymbol = distances->decode(in);
      if (distanceSymbol < 0 || distanceSymbol > 29) return std::nullopt;
      const std::size_t distance = kDistanceBase[distanceSymbol] + in.take(kDistanceExtra[distanceSymbol]);
      if (!in.ok()) return std::nullopt;
      if (length > maxOutput - bytes.size()) return overflow();
      // The window's bytes before our start are unknown, and a copy can reach no further back than it.
      if (distance > bytes.size() + kWindow) return std::nullopt;
      const std::size_t size = bytes.size();
      bytes.resize(size + length);
      unknown.resize(size + length);
      for (std::size_t at = size; at < size + length; ++at) {
        if (distance > at) {
          unknown[at] = 1;
        } else {
          bytes[at] = bytes[at - distance];
          unknown[at] = unknown[at - distance];
        }
      }
    }
  }
  // The final block must end in the last byte: a decode that stops earlier started in the wrong place.
  if ((in.bitsUsed() + 7) / 8 != data.size()) return std::nullopt;
  return out;
}

std::optional<WindowlessOutput> inflateFromFirstBoundary(std::span<const std::uint8_t> data, std::size_t maxOutput,
                                                         std::uint64_t& budget, std::uint64_t& startBit,
                                                         std::size_t minBlocks, bool* tooLarge,
                                                         const std::atomic<bool>* cancel) {
  bool overflowed = false;
  const std::uint64_t bits = std::uint64_t{data.size()} * 8;
  for (std::uint64_t bit = 0; bit < bits && budget > 0 && !cancelled(cancel); ++bit) {
    // The cheapest refusal first: block type 3 does not exist.
    const std::uint8_t low = data[bit / 8];
    const unsigned shift = static_cast<unsigned>(bit % 8);
    if (shift <= 5 && ((low >> (shift + 1)) & 3) == 3) {
      --budget;
      continue;
    }
    auto out = inflateWithoutWindow(data, bit, maxOutput, budget, &overflowed, cancel);
    if (overflowed) {
      if (tooLarge) *tooLarge = true;
      return std::nullopt;
    }
    if (out && out->blocks >= minBlocks) {
      startBit = bit;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace feedsmith
