// Downloading screenshots to learn their sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/image_workers.h"
#include "net/download_policy.h"
#include "net/downloader.h"
#include "source/records.h"

namespace feedsmith {

// The limits the downloads and their measurement run under. The defaults are
// the tool's; tests shrink them so that a stall or an endless body is seen in a moment.
struct ScreenshotLimits {
  DownloadSettings downloads = screenshotDownloads();
  std::size_t measuringThreads = imageWorkerThreads();
  // The block pool shared by the bodies held at once, the rest going to files: room for 50 transfers of
  // phone-sized screenshots.
  std::size_t memoryForBodies = std::size_t(128) << 20;
};

// One record per address, in the given order. The first failure (in
// completion order) cancels the rest and is thrown as NetworkError: "Failed to
// download screenshot at <address>: <reason>" for a transfer that failed or
// whose body is no image under an error status ("the server answered 404 Not Found"), or
// "Invalid image at screenshot URL: <address>" for a body that does not
// decode. A body that cannot be kept while it arrives is a FileError.
std::vector<Screenshot> measureScreenshots(const std::vector<std::string>& addresses,
                                           const ScreenshotLimits& limits = {});

}  // namespace feedsmith
