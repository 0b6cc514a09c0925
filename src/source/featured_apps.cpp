
/*
 * Checks bundle identifiers against the apps a document lists, and sets or prunes its featured
 * list. The steps are separate: setting the list looks no identifier up, so a caller that wants
 * only listed apps must ask firstUnlistedApp before setFeaturedApps.
 */
#include "source/featured_apps.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/listing.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

std::optional<std::string> firstUnlistedApp(const json::Value& document, const std::vector<std::string>& identifiers) {
  static const json::Value none;
  const json::Value* apps = document.find(member::apps);
  for (const std::string& identifier : identifiers)
    if (!findApp(apps != nullptr ? *apps : none, identifier, Damaged::fails)) return identifier;
  return std::nullopt;
}

void setFeaturedApps(json::Document& document, const std::vector<std::string>& identifiers) {
  if (!document.root().isObject()) throw DocumentError("The source's top level is not a JSON object.");
  std::vector<json::Value> list;
  std::vector<std::string_view> listed;
  for (const std::string& identifier : identifiers) {
    // The first occurrence keeps its place: a, b, a is written as a, b. The views in listed point
    // into identifiers, which outlives them.
    if (std::find(listed.begin(), listed.end(), identifier) != listed.end()) continue;
    listed.push_back(identifier);
    list.push_back(document.string(identifier));
  }
  document.set(document.root(), member::featuredApps, document.array(list));
}

void removeFeaturedApp(json::Document& document, std::string_view bundleIdentifier) {
  if (!document.root().isObject()) return;
  json::Value* list = document.find(document.root(), member::featuredApps);
  if (list == nullptr || !list->isArray()) return;
  // Runs from the back, so erasing element i never shifts one still to be visited.
  for (std::size_t i = list->size(); i-- > 0;) {
    const json::Value& item = (*list)[i];
    if (item.isString() && item.text() == bundleIdentifier) document.eraseElement(*list, i);
  }
}

}  // namespace feedsmith
