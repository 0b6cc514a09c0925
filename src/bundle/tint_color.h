// Tint colours: the option check, the hexadecimal form of a colour, and the
// colour an imported app gets when none is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feedsmith {

class SLWApplication;

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;  // device RGB, 0.0 to 1.0
};

bool isValidHexColor(std::string_view text);
// "%02X%02X%02X" of each component times 255, rounded half away from zero.
std::string hexStringForColor(const Color& color);
// The option's text; else the bundle's named accent colour; else a random system colour.
std::string resolveAppTintColor(const std::optional<std::string>& appTintColor, const SLWApplication& application);

}  // namespace feedsmith
