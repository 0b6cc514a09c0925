// The tint colour of an imported app when none is given: the app's own accent
// colour from its asset catalogue, else one of the seven system colours (also
// when the catalogue is damaged, with a warning on standard error).
#include "import/app_tint_color.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bundle/application.h"
#include "formats/catalog/asset_catalog.h"
#include "util/errors.h"
#include "util/user_warning.h"

namespace feedsmith {

namespace {

// The system palette: red, orange, yellow, green, blue, purple, brown.
constexpr std::array<Color, 7> kSystemColors = {{
    {0xFF / 255.0, 0x3B / 255.0, 0x30 / 255.0, 1},
    {0xFF / 255.0, 0x95 / 255.0, 0x00 / 255.0, 1},
    {0xFF / 255.0, 0xCC / 255.0, 0x00 / 255.0, 1},
    {0x34 / 255.0, 0xC7 / 255.0, 0x59 / 255.0, 1},
    {0x00 / 255.0, 0x7A / 255.0, 0xFF / 255.0, 1},
    {0xAF / 255.0, 0x52 / 255.0, 0xDE / 255.0, 1},
    {0xA2 / 255.0, 0x84 / 255.0, 0x5E / 255.0, 1},
}};

// A uniform index from the operating system's random source.
std::size_t randomIndex(std::size_t count) {
  // Rejection sampling keeps every index equally likely.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % count;
  while (true) {
    std::uint32_t value = 0;
    ssize_t n = getrandom(&value, sizeof value, 0);
    if (n != static_cast<ssize_t>(sizeof value)) {
      if (n < 0 && errno == EINTR) continue;
      value = std::random_device{}();
    }
    if (value < limit) return value % count;
  }
}

int componentByte(double value) {
  // std::round rounds halves away from zero: 0.5 * 255 = 127.5 gives 128.
  return static_cast<int>(std::round(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::string hexStringForColor(const Color& color) {
  // A colour that cannot be expressed in device RGB gets the fixed fallback.
  if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue)) return "0000FF";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", componentByte(color.red), componentByte(color.green),
                componentByte(color.blue));
  return buffer;
}

std::string resolveAppTintColor(const std::optional<std::string>& appTintColor, const SLWApplication& application) {
  if (appTintColor) return *appTintColor;
  if (const auto& info = application.infoDictionary()) {
    if (auto name = info->string("NSAccentColorName")) {
      try {
        if (auto color = namedColorFromCatalog(application.bundlePath() / "Assets.car", *name))
          return hexStringForColor(*color);
      } catch (const FormatError& damage) {
        // Only the colour depends on the catalogue: the app is published with a system colour, and the user told.
        warnUser(std::string(damage.what()) + " The app's tint colour is one of the system colours instead.");
      } catch (const FileError& unreadable) {
        warnUser(std::string(unreadable.what()) + " The app's tint colour is one of the system colours instead.");
      }
    }
  }
  return hexStringForColor(kSystemColors[randomIndex(kSystemColors.size())]);
}

}  // namespace feedsmith
