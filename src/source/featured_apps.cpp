// The featured apps; see featured_apps.h.
#include "source/featured_apps.h"

#include <algorithm>

#include "source/listing.h"
#include "util/errors.h"

namespace feedsmith {

std::optional<std::string> firstUnlistedApp(const Json& document, const std::vector<std::string>& identifiers) {
  const Json none = Json::array();
  const Json* apps = &none;
  if (document.is_object()) {
    auto member = document.find(member::apps);
    if (member != document.end()) apps = &*member;
  }
  for (const std::string& identifier : identifiers)
    if (!findApp(*apps, identifier, Damaged::fails)) return identifier;
  return std::nullopt;
}

void setFeaturedApps(Json& document, const std::vector<std::string>& identifiers) {
  if (!document.is_object()) throw DocumentError("The source's top level is not a JSON object.");
  Json list = Json::array();
  for (const std::string& identifier : identifiers)
    if (std::find(list.begin(), list.end(), identifier) == list.end()) list.push_back(identifier);
  document[std::string(member::featuredApps)] = std::move(list);
}

void removeFeaturedApp(Json& document, std::string_view bundleIdentifier) {
  if (!document.is_object()) return;
  auto list = document.find(member::featuredApps);
  if (list == document.end() || !list->is_array()) return;
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const Json& item) {
                               return item.is_string() && item.get_ref<const std::string&>() == bundleIdentifier;
                             }),
              list->end());
}

}  // namespace feedsmith
