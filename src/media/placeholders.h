// Addresses of the placeholder-image service, written into sources, never fetched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/records.h"

namespace feedsmith {

// base + "/seed/" + seed + "/" + width + "/" + height, or nothing when that is not a valid URL.
std::optional<std::string> placeholderImageURL(std::string_view seed, double width, double height);
inline constexpr std::size_t kPlaceholderScreenshotCount = 3;
// Up to three 1284 x 2778 screenshots seeded "<lower-case id>_1" to "_3"; those
// whose address cannot be formed are left out, the others keep their order.
std::vector<Screenshot> placeholderScreenshots(std::string_view bundleIdentifier);

}  // namespace feedsmith
