// The named-colour lookup the import uses; see asset_catalog.h.
#include "formats/catalog/asset_catalog.h"

#include <system_error>

#include "formats/catalog/bom_store.h"
#include "formats/catalog/catalog_lookup.h"
#include "util/errors.h"
#include "util/visible_text.h"

namespace feedsmith {

std::optional<Color> namedColorFromCatalog(const ByteSource& catalogue, std::string_view name) {
  // The import reads a file named Assets.car: one that is not a catalogue at all is a damaged one.
  if (!openBomStore(catalogue)) throw FormatError("it is not a compiled asset catalogue");
  if (std::optional<CatalogColorMatch> match = findCatalogColor(catalogue, name)) return match->color;
  return std::nullopt;
}

std::optional<Color> namedColorFromCatalog(const std::filesystem::path& path, std::string_view name) {
  std::error_code error;
  // No catalogue, or a folder in its place: the app has no colours for us.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  // The catalogue as the user knows it: its bundle's folder and its own name ("Notes.app/Assets.car").
  const std::string shown = (path.parent_path().filename() / path.filename()).string();
  try {
    FileByteSource source(path);
    return namedColorFromCatalog(source, name);
  } catch (const FormatError& damage) {
    throw FormatError("The asset catalogue " + quotedText(shown) + " cannot be read: " + damage.what() + ".");
  }
}

}  // namespace feedsmith
