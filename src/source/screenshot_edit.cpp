// Setting an app's screenshots; see screenshot_edit.h.
#include "source/screenshot_edit.h"

#include <string>
#include <utility>

#include "source/listing.h"
#include "util/errors.h"

namespace feedsmith {

void setScreenshots(Json& app, const Json& given, std::string_view appIdentifier) {
  const std::string key(member::screenshots), iphone(member::iphone), ipad(member::ipad);
  auto listed = app.find(key);
  if (listed == app.end() || listed->is_null()) {
    app[key] = given;
    return;
  }
  const bool setsIphone = given.is_array() || given.contains(iphone);
  if (listed->is_object()) {
    // Each list set in place; the other list and any other member stay.
    if (given.is_array()) (*listed)[iphone] = given;
    else
      for (const auto& [device, list] : given.items()) (*listed)[device] = list;
    return;
  }
  if (listed->is_array() && !setsIphone) {
    Json devices = Json::object();
    devices[iphone] = std::move(*listed);
    devices[ipad] = given.at(ipad);
    *listed = std::move(devices);
    return;
  }
  if (!setsIphone)
    throw DocumentError("The \"" + key + "\" of the app \"" + std::string(appIdentifier) + "\" in the source is " +
                        describeKind(*listed) + ", not a list or an object.");
  // Nothing listed survives: the edit sets every list there is.
  *listed = given;
}

}  // namespace feedsmith
