// Editing a source's news: adding an entry, replacing the one with the same
// identifier, removing one, and the entry that announces an imported release.
//
// Entries are found by the listing's rule. A source without "news" gets the
// member at its end. A replaced entry keeps its place, the members this tool
// does not know and their places; the members it writes are set or, where the
// new entry has none, removed.
#pragma once

#include <string>
#include <string_view>

#include "source/records.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

enum class NewsChange { added, replaced };

// Throws DocumentError when the document has a shape that cannot be edited.
NewsChange putNewsEntry(json::Document& document, const NewsEntry& entry);

// Throws DocumentError "The source has no news entry with the identifier "<id>"." when none has it.
void removeNewsEntry(json::Document& document, std::string_view identifier);

// The announcement of version `version` (build `build`) of the listed app
// `app`, dated `date`: its identifier is derived from the bundle identifier,
// version and build, so announcing the same release again replaces it; the
// tint and image are the app's own, and it opens the app.
NewsEntry releaseAnnouncement(const json::Value& app, std::string_view bundleIdentifier, std::string_view version,
                              std::string_view build, std::string_view date);

}  // namespace feedsmith
