// Editing one listed version entry in place, without its package, and the
// one rule by which an edit or a removal picks that entry.
#pragma once

#include <cstddef>
#include <string_view>

#include "source/changes.h"
#include "source/listing.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

// How a choice that names no entry ends the command: as a usage error (an
// edit: the entry is what the command line points at) or as a failure (a removal).
enum class Unmatched { usageError, failure };

// The position in `app`'s "versions" of the one entry `choice` means (by
// matchingVersions). Throws, naming what is listed, when none is meant
// (UsageError or DocumentError, as `unmatched` says), and UsageError naming
// the entries when several are, since only their builds tell them apart.
std::size_t chosenVersion(const json::Value& app, const VersionChoice& choice, std::string_view bundleIdentifier,
                          Unmatched unmatched);

// Assigns every member of `members` (of any document) to the chosen entry of the listed app
// (in place where the entry has the member, appended where it has not), then
// refreshes the app's own release members where it carries them. Throws as
// listedApp and chosenVersion (Unmatched::usageError) do.
Change editListedVersion(json::Document& document, std::string_view bundleIdentifier, const VersionChoice& choice,
                         const json::Value& members);

}  // namespace feedsmith
