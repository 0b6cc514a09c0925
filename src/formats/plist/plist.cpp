// Property lists: the dictionary type, the choice of encoding and reading a list from disk.
#include "formats/plist/plist.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "formats/plist/plist_readers.h"
#include "util/file_io.h"
#include "util/unicode.h"

namespace feedsmith {

// Keeps a dictionary as a flat vector of pairs, searched linearly, and turns raw bytes into a tree
// of values. A read goes from `readPlistFile` to `parsePlist`, which checks the size and the first
// eight bytes before handing over to one of two readers. The pointer `find` returns points into
// the vector, so a later `set` that appends can leave it dangling.
const PlistValue* PlistDictionary::find(std::string_view key) const {
  for (const Entry& entry : entries_)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

std::optional<std::string> PlistDictionary::string(std::string_view key) const {
  const PlistValue* value = find(key);
  if (!value || !value->isString()) return std::nullopt;
  return *value->asString();
}

void PlistDictionary::set(std::string key, PlistValue value) {
  for (Entry& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

PlistDictionary PlistDictionary::fromEntries(std::vector<Entry> entries) {
  PlistDictionary out;
  out.entries_.reserve(entries.size());
  std::unordered_map<std::string, std::size_t> position;
  position.reserve(entries.size());
  for (Entry& entry : entries) {
    // The map copies the key, since the entry itself may still be moved into `out`. For keys a, b,
    // a the positions are 0 and 1; the third entry finds position 0, so only its value moves.
    auto [it, inserted] = position.try_emplace(entry.first, out.entries_.size());
    if (inserted) out.entries_.push_back(std::move(entry));
    else out.entries_[it->second].second = std::move(entry.second);
  }
  return out;
}

void PlistBudget::charge(std::uint64_t payload) {
  // Each value costs its content plus a fixed share for its node.
  constexpr std::uint64_t kNodeCost = 16;
  // Subtracting instead of adding keeps a huge payload from overflowing the sum. With 100 left, a
  // payload of 84 fits exactly and leaves 0, while 85 throws and leaves the budget unchanged.
  if (payload > left || left - payload < kNodeCost) throw plistDamaged("it expands to too much data");
  left -= payload + kNodeCost;
}

std::string validUtf8(std::string_view text) {
  // Nearly all text is ASCII; only text with other bytes needs the full check.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(text);
  return unicode::encode(unicode::decode(text));
}

FormatError plistDamaged(const std::string& what) { return FormatError("The property list is damaged: " + what + "."); }

PlistValue parsePlist(Bytes data) {
  if (data.size() > kMaxPlistBytes) throw plistDamaged("it is larger than 16 MiB");
  static constexpr char kBinaryMagic[] = "bplist00";
  if (data.size() >= 8 && std::memcmp(data.data(), kBinaryMagic, 8) == 0) return parseBinaryPlist(data);
  return parseXmlPlist(data);
}

PlistValue readPlistFile(const std::filesystem::path& path) {
  const std::string text = readRegularFile(path, kMaxPlistBytes);
  // `Bytes` only views `text`, which lives until the parse is done; the returned value owns its
  // contents.
  return parsePlist(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace feedsmith
