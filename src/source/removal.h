// Taking apps and versions out of a source: removing an app (and its place
// among the featured apps), removing one version entry, and pruning an app's
// history to its newest entries. Every other member stays where it stands.
#pragma once

#include <cstddef>
#include <string_view>

#include "source/changes.h"
#include "source/listing.h"
#include "util/json/document.h"

namespace feedsmith {

// Removes the listed app and every mention of it in "featuredApps". Throws
// DocumentError when the source does not list it.
Change removeApp(json::Document& document, std::string_view bundleIdentifier);

// Removes the chosen entry (by chosenVersion, Unmatched::failure) of the
// listed app. An app's last entry stays: DocumentError says to remove the app.
Change removeVersion(json::Document& document, std::string_view bundleIdentifier, const VersionChoice& choice);

// Keeps the `keep` (at least 1) newest entries of the listed app's "versions",
// by the listing's compareReleases, in the order they stand, and removes the
// rest; one change per entry removed, in the order they were listed.
ChangeList pruneVersions(json::Document& document, std::string_view bundleIdentifier, std::size_t keep);

}  // namespace feedsmith
