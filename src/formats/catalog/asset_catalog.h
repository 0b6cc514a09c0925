// Named colours from a compiled asset catalogue (Assets.car).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "formats/catalog/catalog_color.h"

namespace feedsmith {

// The device-RGB colour of the colour set `name` in the catalogue at `path`,
// for the default appearance; nothing when the catalogue is missing, damaged,
// or holds no such colour. Never throws.
std::optional<Color> namedColorFromCatalog(const std::filesystem::path& path, std::string_view name);

}  // namespace feedsmith
