// Removing apps and versions; see removal.h.
#include "source/removal.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "source/app_edit.h"
#include "source/merge.h"
#include "source/version_edit.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

Change removedEntry(const Json& entry, std::string_view bundleIdentifier, const std::string& appName) {
  const std::string* version = textMember(entry, member::version);
  const std::string* build = textMember(entry, member::buildVersion);
  return Change{ChangeKind::removedVersion, std::string(bundleIdentifier), version ? *version : "",
                build ? *build : "", appName};
}

}  // namespace

Change removeApp(Json& document, std::string_view bundleIdentifier) {
  Json& app = listedApp(document, bundleIdentifier);
  Change change{ChangeKind::removedApp, std::string(bundleIdentifier), {}, {}, listedAppName(app, bundleIdentifier)};
  Json& apps = document[std::string(member::apps)];
  // listedApp found it, so the address of the element gives its place.
  for (auto it = apps.begin(); it != apps.end(); ++it) {
    if (&*it == &app) {
      apps.erase(it);
      break;
    }
  }
  auto featured = document.find(member::featuredApps);
  if (featured != document.end() && featured->is_array()) {
    Json kept = Json::array();
    for (Json& entry : *featured)
      if (!(entry.is_string() && entry.get_ref<const std::string&>() == bundleIdentifier)) kept.push_back(std::move(entry));
    *featured = std::move(kept);
  }
  return change;
}

Change removeVersion(Json& document, std::string_view bundleIdentifier, const VersionChoice& choice) {
  Json& app = listedApp(document, bundleIdentifier);
  const std::size_t index = chosenVersion(app, choice, bundleIdentifier, Unmatched::failure);
  Json& versions = app[std::string(member::versions)];
  Change change = removedEntry(versions[index], bundleIdentifier, listedAppName(app, bundleIdentifier));
  if (versions.size() == 1)
    throw DocumentError("Version " + versionLabel(change.version, change.build) + " is the only version of the app \"" +
                        std::string(bundleIdentifier) + "\"; remove the app instead.");
  versions.erase(versions.begin() + static_cast<std::ptrdiff_t>(index));
  refreshAppLevelRelease(app);
  return change;
}

ChangeList pruneVersions(Json& document, std::string_view bundleIdentifier, std::size_t keep) {
  Json& app = listedApp(document, bundleIdentifier);
  ChangeList changes;
  auto versions = app.find(member::versions);
  keep = std::max<std::size_t>(keep, 1);
  if (versions == app.end() || !versions->is_array() || versions->size() <= keep) return changes;
  const std::string name = listedAppName(app, bundleIdentifier);
  for (std::size_t j = keep; j < versions->size(); ++j) changes.push_back(removedEntry((*versions)[j], bundleIdentifier, name));
  versions->erase(versions->begin() + static_cast<std::ptrdiff_t>(keep), versions->end());
  refreshAppLevelRelease(app);
  return changes;
}

}  // namespace feedsmith
