// The two property-list encodings, each read by its own bounded reader.
//
// `parsePlist` only picks the encoding; these do the work. Both charge every
// value they build against one budget, because a binary list can refer to the
// same object many times and so expand far beyond its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/plist/plist.h"

namespace feedsmith {

// Memory a single property list may expand to once decoded.
inline constexpr std::uint64_t kMaxPlistDecodedBytes = 64 * 1024 * 1024;

// Keys one XML list may hold. libplist's dictionaries slow down quadratically
// when many keys collide in its hash (keys that are anagrams of one another
// do), so a hostile list of a few megabytes could otherwise take minutes.
// Real lists hold hundreds.
inline constexpr std::size_t kMaxXmlPlistKeys = 50'000;

struct PlistBudget {
  std::uint64_t left = kMaxPlistDecodedBytes;
  // Charges one value with `payload` bytes of content; FormatError once the budget is spent.
  void charge(std::uint64_t payload);
};

// A `bplist00` list; FormatError when damaged, cyclic or too deep.
PlistValue parseBinaryPlist(Bytes data);
// An XML list; FormatError when it is not well-formed, too deep or uses constructs we refuse.
PlistValue parseXmlPlist(Bytes data);

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
// Libraries hand us strings exactly as the file held them, and a file from a
// stranger can hold any bytes; everything downstream expects UTF-8 text.
std::string validUtf8(std::string_view text);

// "The property list is damaged: <what>."
FormatError plistDamaged(const std::string& what);

}  // namespace feedsmith
