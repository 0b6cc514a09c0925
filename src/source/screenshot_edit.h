// Setting an app's screenshots in whichever shape the source keeps them.
//
// A source lists an app's screenshots as one plain list or per device
// ({"iphone": [...], "ipad": [...]}, either list may be missing). An edit sets
// the iPhone list, the iPad list or both, and keeps whatever it does not set
// exactly as it was: a per-device object keeps its other list and members, and
// a plain list that gains an iPad list becomes the iPhone list.
#pragma once

#include <string_view>

#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

// Sets the "screenshots" of `app` (an object of `document`) to what `given`, of any document, sets: a plain list sets
// the iPhone list (or the plain list), an object sets the device lists it holds. `appIdentifier` names the app in
// messages. Throws DocumentError when the listed member is neither a list nor an object and the edit would have to keep
// part of it.
void setScreenshots(json::Document& document, json::Value& app, const json::Value& given,
                    std::string_view appIdentifier);

}  // namespace feedsmith
