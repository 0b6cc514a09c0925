// Setting an app's screenshots; see screenshot_edit.h.
#include "source/screenshot_edit.h"

#include <string>
#include <string_view>

#include "source/listing.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

void setScreenshots(json::Document& document, json::Value& app, const json::Value& given,
                    std::string_view appIdentifier) {
  const std::string_view key = member::screenshots, iphone = member::iphone, ipad = member::ipad;
  json::Value* listed = document.find(app, key);
  if (listed == nullptr || listed->isNull()) {
    document.set(app, key, document.copy(given));
    return;
  }
  const bool setsIphone = given.isArray() || given.find(iphone) != nullptr;
  if (listed->isObject()) {
    // Each list set in place; the other list and any other member stay.
    if (given.isArray()) document.set(*listed, iphone, document.copy(given));
    else
      for (const json::Member& device : given.members())
        document.set(*listed, device.key(), document.copy(device.value));
    return;
  }
  if (listed->isArray() && !setsIphone) {
    json::Value devices = document.object({});
    document.set(devices, iphone, *listed);
    if (const json::Value* list = given.find(ipad)) document.set(devices, ipad, document.copy(*list));
    *listed = devices;
    return;
  }
  if (!setsIphone)
    throw DocumentError("The \"" + std::string(key) + "\" of the app \"" + std::string(appIdentifier) +
                        "\" in the source is " + describeKind(*listed) + ", not a list or an object.");
  // Nothing listed survives: the edit sets every list there is.
  *listed = document.copy(given);
}

}  // namespace feedsmith
