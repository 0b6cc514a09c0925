// Property lists as one small value type of our own.
//
// Info.plist files, entitlements and provisioning profiles all arrive as
// property lists, binary or XML, from packages we did not build. They are read
// once into `PlistValue` and never handed around in a library's own form: a
// dictionary keeps its keys in file order, every read is bounded in size and
// nesting depth, text is always UTF-8 (bytes that are not become U+FFFD), and
// a damaged list is a FormatError rather than a crash.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/byte_reader.h"

namespace feedsmith {

struct PlistValue;

// A dictionary in file order. Keys are unique; a later duplicate replaces the earlier value in place.
class PlistDictionary {
 public:
  using Entry = std::pair<std::string, PlistValue>;

  // Declared here and defaulted below PlistValue: the members need the complete value type.
  PlistDictionary();
  PlistDictionary(const PlistDictionary&);
  PlistDictionary(PlistDictionary&&) noexcept;
  PlistDictionary& operator=(const PlistDictionary&);
  PlistDictionary& operator=(PlistDictionary&&) noexcept;
  ~PlistDictionary();

  const PlistValue* find(std::string_view key) const;
  // The text value of `key`, or nothing when it is absent or not text.
  std::optional<std::string> string(std::string_view key) const;
  void set(std::string key, PlistValue value);
  // Builds a dictionary from pairs in file order in linear time; a later
  // duplicate replaces the earlier value in place, as `set` does.
  static PlistDictionary fromEntries(std::vector<Entry> entries);

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const;
  std::size_t size() const;

 private:
  std::vector<Entry> entries_;
};

struct PlistDate {
  double secondsSince2001 = 0;                                 // the property-list epoch, 2001-01-01T00:00:00Z
  static constexpr std::int64_t kSecondsFrom1970 = 978307200;  // that epoch, in Unix time
};

using PlistArray = std::vector<PlistValue>;
using PlistData = std::vector<std::uint8_t>;

struct PlistValue {
  std::variant<std::string, bool, std::int64_t, double, PlistDate, PlistData, PlistArray, PlistDictionary> value;

  bool isString() const { return std::holds_alternative<std::string>(value); }
  const std::string* asString() const { return std::get_if<std::string>(&value); }
  const bool* asBool() const { return std::get_if<bool>(&value); }
  const PlistDictionary* asDictionary() const { return std::get_if<PlistDictionary>(&value); }
  const PlistArray* asArray() const { return std::get_if<PlistArray>(&value); }
};

inline PlistDictionary::PlistDictionary() = default;
inline PlistDictionary::PlistDictionary(const PlistDictionary&) = default;
inline PlistDictionary::PlistDictionary(PlistDictionary&&) noexcept = default;
inline PlistDictionary& PlistDictionary::operator=(const PlistDictionary&) = default;
inline PlistDictionary& PlistDictionary::operator=(PlistDictionary&&) noexcept = default;
inline PlistDictionary::~PlistDictionary() = default;
inline bool PlistDictionary::empty() const { return entries_.empty(); }
inline std::size_t PlistDictionary::size() const { return entries_.size(); }

// Limits applied to every property list we read.
inline constexpr std::size_t kMaxPlistBytes = 16 * 1024 * 1024;
inline constexpr unsigned kMaxPlistDepth = 64;

// Reads a binary (`bplist00`) or XML property list. Throws FormatError when the
// bytes are damaged, too large or nested deeper than kMaxPlistDepth.
PlistValue parsePlist(Bytes data);

// Reads the file at `path` and parses it; throws FileError when it cannot be
// read, is not a regular file or is larger than kMaxPlistBytes.
PlistValue readPlistFile(const std::filesystem::path& path);

}  // namespace feedsmith
