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
#include <string_view>
#include <vector>

#include "source/listing.h"
#include "source/screenshot_edit.h"
#include "util/edit_distance.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

json::Value& listedApp(json::Document& document, std::string_view bundleIdentifier) {
  const std::string notListed =
      "The source has no app with the bundle identifier \"" + std::string(bundleIdentifier) + "\".";
  if (!document.root().isObject()) throw DocumentError("The source's top level is not a JSON object.");
  json::Value* apps = document.find(document.root(), member::apps);
  if (apps == nullptr || apps->isNull()) throw DocumentError(notListed);
  if (!apps->isArray()) throw DocumentError("The source's \"apps\" member is not an array.");

  const std::optional<std::size_t> index = findApp(*apps, bundleIdentifier, Damaged::fails);
  if (!index) {
    // A slip of case or a letter: name the listed app that was likely meant.
    std::vector<std::string> listed;
    for (const json::Value& app : apps->elements())
      if (std::optional<std::string_view> identifier = textMember(app, member::bundleIdentifier))
        listed.emplace_back(*identifier);
    std::optional<std::string> nearest = nearestName(bundleIdentifier, listed);
    if (!nearest) throw DocumentError(notListed);
    throw DocumentError(notListed.substr(0, notListed.size() - 1) + "; did you mean \"" + *nearest + "\"?");
  }
  return document.element(*apps, *index);
}

// The outcome line names the app; an app without a usable name is named by its identifier.
std::string listedAppName(const json::Value& app, std::string_view bundleIdentifier) {
  return std::string(textMember(app, member::name).value_or(bundleIdentifier));
}

std::string editListedApp(json::Document& document, std::string_view bundleIdentifier, const json::Value& members) {
  json::Value& app = listedApp(document, bundleIdentifier);
  for (const json::Member& given : members.members()) {
    if (given.key() == member::screenshots) setScreenshots(document, app, given.value, bundleIdentifier);
    else document.set(app, given.key(), document.copy(given.value));
  }
  return listedAppName(app, bundleIdentifier);
}

}  // namespace feedsmith
