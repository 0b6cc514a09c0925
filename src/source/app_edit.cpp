// Editing a listed app; see app_edit.h.
//
// Apps are found by the listing's rule, as when a package is merged, and
// screenshots are set as the merge sets them. Every other member of the app
// and of the document stays where it is. An identifier that no app has is
// refused with the listed one it most likely meant.
#include "source/app_edit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "source/listing.h"
#include "source/screenshot_edit.h"
#include "util/edit_distance.h"
#include "util/errors.h"

namespace feedsmith {

Json& listedApp(Json& document, std::string_view bundleIdentifier) {
  const std::string notListed =
      "The source has no app with the bundle identifier \"" + std::string(bundleIdentifier) + "\".";
  if (!document.is_object()) throw DocumentError("The source's top level is not a JSON object.");
  auto apps = document.find(member::apps);
  if (apps == document.end() || apps->is_null()) throw DocumentError(notListed);
  if (!apps->is_array()) throw DocumentError("The source's \"apps\" member is not an array.");

  const std::optional<std::size_t> index = findApp(*apps, bundleIdentifier, Damaged::fails);
  if (!index) {
    // A slip of case or a letter: name the listed app that was likely meant.
    std::vector<std::string> listed;
    for (const Json& app : *apps)
      if (const std::string* identifier = textMember(app, member::bundleIdentifier)) listed.push_back(*identifier);
    std::optional<std::string> nearest = nearestName(bundleIdentifier, listed);
    if (!nearest) throw DocumentError(notListed);
    throw DocumentError(notListed.substr(0, notListed.size() - 1) + "; did you mean \"" + *nearest + "\"?");
  }
  return (*apps)[*index];
}

// The outcome line names the app; an app without a usable name is named by its identifier.
std::string listedAppName(const Json& app, std::string_view bundleIdentifier) {
  const std::string* name = textMember(app, member::name);
  return name != nullptr ? *name : std::string(bundleIdentifier);
}

std::string editListedApp(Json& document, std::string_view bundleIdentifier, const Json& members) {
  Json& app = listedApp(document, bundleIdentifier);
  for (const auto& [key, value] : members.items()) {
    if (key == member::screenshots) setScreenshots(app, value, bundleIdentifier);
    else app[key] = value;
  }
  return listedAppName(app, bundleIdentifier);
}

}  // namespace feedsmith
