// The apps a source features: its "featuredApps", a list of bundle
// identifiers, each of an app the source lists (clients show the others as
// nothing). Set as a whole; an app that leaves the source leaves the list too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

// The first of `identifiers` that no app of `document` has, found by the listing's rule; none when all are listed.
std::optional<std::string> firstUnlistedApp(const json::Value& document, const std::vector<std::string>& identifiers);

// Sets "featuredApps" to `identifiers`, each once, in the order given: in place
// where the source has the member, at its end where it has not. Throws
// DocumentError when the document is not an object.
void setFeaturedApps(json::Document& document, const std::vector<std::string>& identifiers);

// Takes `bundleIdentifier` out of "featuredApps", every time it appears; the
// rest of the list, and a list that does not name it, stay as they are.
void removeFeaturedApp(json::Document& document, std::string_view bundleIdentifier);

}  // namespace feedsmith
