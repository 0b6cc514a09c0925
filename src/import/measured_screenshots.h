// Editing an app the source already lists, without its package: what the
// import contributes is the measured screenshots, in the form the source
// keeps them.
#pragma once

#include <string>
#include <vector>

#include "source/records.h"

namespace feedsmith {

// The "screenshots" value for these addresses, measured as an import measures
// them. Throws NetworkError or FileError as the measurement does.
Json measuredScreenshotList(const std::vector<std::string>& addresses);

}  // namespace feedsmith
