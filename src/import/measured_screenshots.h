// An app's screenshots as the publisher gave them: every address fetched and
// measured in one batch, then split back into the iPhone and iPad lists.
// The import and the edit of a listed app without its package both measure
// them here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "source/records.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

struct MeasuredScreenshots {
  std::vector<Screenshot> iphone;
  std::optional<std::vector<Screenshot>> ipad;  // only when iPad addresses were given
};

// Throws NetworkError or FileError as the measurement does.
MeasuredScreenshots measureAppScreenshots(const std::vector<std::string>& iphone, const std::vector<std::string>& ipad);

// The "screenshots" value that sets these lists (see source/screenshot_edit.h):
// a plain list for iPhone addresses alone, else the object of the lists given; stored in `document`.
json::Value measuredScreenshotMember(json::Document& document, const std::vector<std::string>& iphone,
                                     const std::vector<std::string>& ipad);

}  // namespace feedsmith
