// Placeholder image addresses: what an app entry carries when the publisher
// gave no icon or screenshots. They point at a public image service that
// draws a stable picture for each seed, so the same app always gets the same
// placeholders. They are only written, never fetched.
#include "media/placeholders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "source/placeholder_texts.h"
#include "source/value_checks.h"
#include "util/unicode.h"

namespace feedsmith {
namespace {

// The decimal form of a size's integer part; nothing for a size that has no
// unsigned decimal form (negative, not finite, or beyond 64 bits).
std::optional<std::string> wholeNumber(double size) {
  if (!std::isfinite(size)) return std::nullopt;
  double whole = std::trunc(size);
  if (whole < 0 || whole >= 18446744073709551616.0) return std::nullopt;
  return std::to_string(static_cast<std::uint64_t>(whole));
}

constexpr double kScreenshotWidth = 1284;
constexpr double kScreenshotHeight = 2778;

}  // namespace

std::optional<std::string> placeholderImageURL(std::string_view seed, double width, double height) {
  std::optional<std::string> w = wholeNumber(width);
  std::optional<std::string> h = wholeNumber(height);
  if (!w || !h) return std::nullopt;
  std::string text = placeholderImagePrefix();
  text += "seed/";
  text += seed;  // unescaped on purpose: a seed that breaks the address makes it invalid
  text += "/" + *w + "/" + *h;
  if (!isValidURLReference(text)) return std::nullopt;
  return text;
}

std::vector<Screenshot> placeholderScreenshots(std::string_view bundleIdentifier) {
  const std::string lowered = unicode::toLower(bundleIdentifier);
  std::vector<Screenshot> screenshots;
  for (std::size_t n = 1; n <= kPlaceholderScreenshotCount; ++n) {
    std::optional<std::string> url =
        placeholderImageURL(lowered + "_" + std::to_string(n), kScreenshotWidth, kScreenshotHeight);
    if (url) screenshots.push_back(Screenshot{*url, kScreenshotWidth, kScreenshotHeight});
  }
  return screenshots;
}

}  // namespace feedsmith
