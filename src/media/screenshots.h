// Downloading screenshots, all at once, to learn their sizes.
#pragma once

#include <string>
#include <vector>

#include "document/records.h"

namespace feedsmith {

// One record per address, in the given order. Every download starts at once;
// the first failure (in completion order) cancels the rest and is thrown as
// NetworkError: libcurl's description for a transport failure, or
// "Invalid image at screenshot URL: <address>" for a body that does not decode.
std::vector<Screenshot> measureScreenshots(const std::vector<std::string>& addresses);

}  // namespace feedsmith
