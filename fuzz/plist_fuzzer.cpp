// Fuzz target: property lists, binary and XML, through parsePlist.
//
// Damage is a FormatError. A list that is accepted must respect the depth cap,
// which the rest of the program relies on when it walks values recursively.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "formats/plist/plist.h"
#include "fuzz_support.h"
#include "util/errors.h"

namespace {

unsigned depthOf(const feedsmith::PlistValue& value) {
  unsigned deepest = 0;
  if (const feedsmith::PlistArray* array = value.asArray()) {
    for (const feedsmith::PlistValue& item : *array) deepest = std::max(deepest, depthOf(item));
    return deepest + 1;
  }
  if (const feedsmith::PlistDictionary* dictionary = value.asDictionary()) {
    for (const auto& entry : dictionary->entries()) deepest = std::max(deepest, depthOf(entry.second));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    feedsmith::PlistValue value = feedsmith::parsePlist(feedsmith::fuzz::asBytes(data, size));
    FUZZ_CHECK(depthOf(value) <= feedsmith::kMaxPlistDepth, "accepted a list nested past the cap");
  } catch (const feedsmith::FormatError&) {
  }
  return 0;
}
