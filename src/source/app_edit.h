// Editing an app the source already lists, in place, without an import.
#pragma once

#include <string>
#include <string_view>

#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

// The first app of `document` whose "bundleIdentifier" is `bundleIdentifier`, the slot it is stored in (valid
// until the apps grow).
// Throws DocumentError when there is none, saying so (and naming a listed
// identifier it was likely meant as), or the document has a shape that cannot
// be edited.
json::Value& listedApp(json::Document& document, std::string_view bundleIdentifier);

// How outcome lines name a listed app: its "name", or its identifier where it has no usable name.
std::string listedAppName(const json::Value& app, std::string_view bundleIdentifier);

// Assigns every member of `members` (of any document) to the first app of `document` whose
// "bundleIdentifier" is `bundleIdentifier`: in place where the app has the
// member, appended where it has not. Returns the app's name as the source then
// lists it. Throws DocumentError when no app has that identifier or the
// document has a shape that cannot be edited.
std::string editListedApp(json::Document& document, std::string_view bundleIdentifier, const json::Value& members);

}  // namespace feedsmith
