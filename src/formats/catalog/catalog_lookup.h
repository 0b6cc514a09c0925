// Finding a named colour in a compiled asset catalogue and choosing its rendition.
//
// The name leads through the facet tree to a name identifier; every colour
// rendition with that identifier is a candidate, and the one for the default
// appearance and the most general device wins: the default appearance, then
// light, then the rest; not localised; universal, then phone, then pad; the
// sRGB gamut before P3; "any" for every other attribute; then the smallest key.
// `namedColorFromCatalog` (asset_catalog.h) is the never-failing face of this.
#pragma once

#include <optional>
#include <string_view>

#include "formats/catalog/catalog_color.h"
#include "formats/catalog/catalog_rendition.h"
#include "util/byte_source.h"

namespace feedsmith {

struct CatalogColorMatch {
  RenditionKey key;    // the chosen rendition's key
  StoredColor stored;  // its colour as stored
  Color color;         // converted to device RGB
};

// The chosen colour rendition of the colour set `name` in the catalogue in
// `source`. Nothing when the bytes are not a catalogue or it holds no usable
// colour of that name; FormatError when the catalogue's structure is damaged.
// A damaged rendition is passed over like one that is not a colour.
std::optional<CatalogColorMatch> findCatalogColor(const ByteSource& source, std::string_view name);

}  // namespace feedsmith
