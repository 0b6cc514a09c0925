// Named colours from a compiled asset catalogue (Assets.car), the face the
// import uses. What is absent (no catalogue, no colour of that name) gives
// nothing; a catalogue that is there but damaged is a FormatError, and the
// import decides what to do instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "formats/catalog/catalog_color.h"
#include "util/byte_source.h"

namespace feedsmith {

// The device-RGB colour of the colour set `name` in `catalogue`, for the
// default appearance; nothing when the catalogue holds no such colour.
// FormatError when the catalogue is damaged.
std::optional<Color> namedColorFromCatalog(const ByteSource& catalogue, std::string_view name);

// The same for the catalogue file at `path`: nothing as well when there is no
// such file; FormatError "The asset catalogue "Notes.app/Assets.car" cannot be
// read: …." when it is damaged, FileError when it cannot be read.
std::optional<Color> namedColorFromCatalog(const std::filesystem::path& path, std::string_view name);

}  // namespace feedsmith
