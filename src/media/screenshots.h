// Downloading screenshots, all at once, to learn their sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/records.h"

namespace feedsmith {

// One record per address, in the given order. Every download starts at once;
// the first failure (in completion order) cancels the rest and is thrown as
// NetworkError: libcurl's description for a transport failure, or
// "Invalid image at screenshot URL: <address>" for a body that does not decode.
// Bodies are kept in unnamed temporary files until they are complete and then
// decoded one at a time; a body that cannot be kept is a FileError.
std::vector<Screenshot> measureScreenshots(const std::vector<std::string>& addresses);

// The limits every download runs under. The defaults are the tool's; tests
// shrink them so that a stall or an endless body is seen in a moment.
struct ScreenshotLimits {
  std::uint64_t maxBodyBytes = std::uint64_t(256) << 20;  // a larger body is not an image we measure
  long stallSeconds = 60;                                 // no progress for this long fails the download
  long connectTimeoutSeconds = 60;
};
std::vector<Screenshot> measureScreenshots(const std::vector<std::string>& addresses, const ScreenshotLimits& limits);

}  // namespace feedsmith
