// Named colours from a compiled asset catalogue (Assets.car), the face the
// import uses: any failure, of the file or of its bytes, means the app has no
// colour of that name for us.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "formats/catalog/catalog_color.h"
#include "util/byte_source.h"

namespace feedsmith {

// The device-RGB colour of the colour set `name` in `catalogue`, for the
// default appearance; nothing when the catalogue is damaged or holds no such
// colour. Never throws.
std::optional<Color> namedColorFromCatalog(const ByteSource& catalogue, std::string_view name);

// The same for the catalogue file at `path`; nothing as well when it is missing or unreadable.
std::optional<Color> namedColorFromCatalog(const std::filesystem::path& path, std::string_view name);

}  // namespace feedsmith
