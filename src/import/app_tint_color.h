// The tint colour an imported app gets, and the hexadecimal form a colour takes in a source.
#pragma once

#include <optional>
#include <string>

#include "formats/catalog/catalog_color.h"

namespace feedsmith {

class SLWApplication;

// "%02X%02X%02X" of each component times 255, rounded half away from zero.
std::string hexStringForColor(const Color& color);
// The option's text; else the bundle's named accent colour; else a random system colour.
std::string resolveAppTintColor(const std::optional<std::string>& appTintColor, const SLWApplication& application);

}  // namespace feedsmith
