// Fuzzes the compiled asset-catalogue reader: any bytes must give a colour in
// range or nothing, never a crash, a hang or an error other than FormatError.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "formats/catalog/catalog_lookup.h"

namespace {

// Names of colour sets in the seed catalogues, so mutations reach the rendition walk.
constexpr const char* kNames[] = {"AccentColor", "Color", "MinusOne_Assets/Color-2", "kChat-AppIcon_Assets/Color-3"};

bool inRange(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  feedsmith::MemoryByteSource source(feedsmith::Bytes(data, size));
  for (const char* name : kNames) {
    try {
      // Called directly rather than through the never-failing wrapper, so that
      // any exception but a FormatError reaches the fuzzer as a finding.
      std::optional<feedsmith::CatalogColorMatch> match = feedsmith::findCatalogColor(source, name);
      if (match && !(inRange(match->color.red) && inRange(match->color.green) && inRange(match->color.blue) &&
                     inRange(match->color.alpha)))
        std::abort();
    } catch (const feedsmith::FormatError&) {
    }
  }
  return 0;
}
