// The two property-list encodings, each read by its own bounded reader.
//
// `parsePlist` only picks the encoding; these do the work. Both charge every
// value they build against one budget, because a binary list can refer to the
// same object many times and so expand far beyond its own size.
#pragma once

#include <cstdint>
#include <string>

#include "bundle/plist.h"

namespace feedsmith {

// Memory a single property list may expand to once decoded.
inline constexpr std::uint64_t kMaxPlistDecodedBytes = 64 * 1024 * 1024;

struct PlistBudget {
  std::uint64_t left = kMaxPlistDecodedBytes;
  // Charges one value with `payload` bytes of content; FormatError once the budget is spent.
  void charge(std::uint64_t payload);
};

// A `bplist00` list; FormatError when damaged, cyclic or too deep.
PlistValue parseBinaryPlist(Bytes data);
// An XML list; FormatError when it is not well-formed, too deep or uses constructs we refuse.
PlistValue parseXmlPlist(Bytes data);

// "The property list is damaged: <what>."
FormatError plistDamaged(const std::string& what);

}  // namespace feedsmith
