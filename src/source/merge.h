// Merging a generated source into an existing document.
#pragma once

#include <utility>

#include "source/records.h"

namespace feedsmith {

enum class SourceChange { merged, mergedApp, addedApp, addedVersion };

// Which options were given on the command line; the values reach the merge through the generated tree.
struct MergeOptions {
  bool name = false;
  bool appName = false, appDeveloper = false, appSubtitle = false, appDescription = false;
  bool appIcon = false, appTintColor = false, appCategory = false;
  bool versionDate = false, versionDescription = false, versionDownloadURL = false;
};

// Throws DocumentError when the existing document has a shape that cannot be edited.
std::pair<Json, SourceChange> mergeIntoExisting(const Json& generated, const Json& existing,
                                                const MergeOptions& options);

}  // namespace feedsmith
