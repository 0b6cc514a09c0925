// Editing a listed app; see app_edit.h.
//
// Apps are found by the same rule as when a package is merged: the bundle
// identifier compared byte for byte, the first match winning. Every other
// member of the app and of the document stays where it is.
#include "source/app_edit.h"

#include <cstddef>

#include "util/errors.h"

namespace feedsmith {

std::string editListedApp(Json& document, std::string_view bundleIdentifier, const Json& members) {
  const std::string notListed =
      "The source has no app with the bundle identifier \"" + std::string(bundleIdentifier) + "\".";
  if (!document.is_object()) throw DocumentError("The source's top level is not a JSON object.");
  auto apps = document.find("apps");
  if (apps == document.end() || apps->is_null()) throw DocumentError(notListed);
  if (!apps->is_array()) throw DocumentError("The source's \"apps\" member is not an array.");

  for (std::size_t i = 0; i < apps->size(); ++i) {
    Json& app = (*apps)[i];
    if (!app.is_object()) continue;
    auto identifier = app.find("bundleIdentifier");
    if (identifier == app.end()) {
      if (!bundleIdentifier.empty()) continue;
    } else if (!identifier->is_string()) {
      throw DocumentError("The \"bundleIdentifier\" of app " + std::to_string(i + 1) +
                          " in the source's \"apps\" is not a string.");
    } else if (identifier->get_ref<const std::string&>() != bundleIdentifier) {
      continue;
    }
    for (const auto& [key, value] : members.items()) app[key] = value;
    auto name = app.find("name");
    // The outcome line names the app; an app without a usable name is named by its identifier.
    return name != app.end() && name->is_string() ? name->get<std::string>() : std::string(bundleIdentifier);
  }
  throw DocumentError(notListed);
}

}  // namespace feedsmith
