// The never-failing named-colour lookup; see asset_catalog.h.
#include "formats/catalog/asset_catalog.h"

#include "formats/catalog/catalog_lookup.h"

namespace feedsmith {

std::optional<Color> namedColorFromCatalog(const ByteSource& catalogue, std::string_view name) {
  try {
    // An exception from the lookup ends in the catch-all below, giving the same empty result as a
    // colour that was not found.
    if (std::optional<CatalogColorMatch> match = findCatalogColor(catalogue, name)) return match->color;
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<Color> namedColorFromCatalog(const std::filesystem::path& path, std::string_view name) {
  try {
    // Constructed inside the try, so an exception while opening the file also ends as no colour.
    FileByteSource source(path);
    return namedColorFromCatalog(source, name);
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace feedsmith
