// The named-colour lookup the import asks for: a file path in, a colour or nothing out.
#include "formats/catalog/asset_catalog.h"

#include "formats/catalog/catalog_lookup.h"

namespace feedsmith {

std::optional<Color> namedColorFromCatalog(const std::filesystem::path& path, std::string_view name) {
  // Any failure, of the file or of its bytes, means the app has no colour of that name for us.
  try {
    FileByteSource source(path);
    if (std::optional<CatalogColorMatch> match = findCatalogColor(source, name)) return match->color;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace feedsmith
