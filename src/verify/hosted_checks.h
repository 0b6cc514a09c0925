// Verify against what a source points to: the packages at its download
// addresses, and the images at its icon, header and screenshot addresses.
#pragma once

#include <cstddef>
#include <vector>

#include "util/json/value.h"
#include "verify/finding.h"

namespace feedsmith {

struct HostedChecks {
  bool allVersions = false;        // every version's package, not only each app's newest
  std::size_t packagesAtOnce = 4;  // downloaded together, then read and removed, so disk use stays bounded
};

// The package of each app's first (newest) version, or of every version, is
// downloaded and compared with its entries like a local one; a download that
// fails or is refused is an error of that version. A body longer than the
// version's listed size is stopped there (its size differs), and one with no
// size listed at the import's cap. Every icon, header and
// screenshot address must answer with an image (a warning where it does not),
// and a screenshot whose listed size differs from the measured one is a
// warning. The placeholder addresses this tool writes are not fetched: the
// format checks warn about them already.
std::vector<Finding> verifyHosted(const json::Value& document, const HostedChecks& checks = {});

}  // namespace feedsmith
