// Removing apps and versions; see removal.h.
#include "source/removal.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/app_edit.h"
#include "source/featured_apps.h"
#include "source/listing.h"
#include "source/merge.h"
#include "source/version_edit.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

Change removedEntry(const Json& entry, std::string_view bundleIdentifier, const std::string& appName) {
  const std::string* version = textMember(entry, member::version);
  const std::string* build = textMember(entry, member::buildVersion);
  return Change{ChangeKind::removedVersion, std::string(bundleIdentifier), version ? *version : "", build ? *build : "",
                appName};
}

// An entry without a text version (or build) compares as the empty text: older than any numbered release.
std::string_view entryText(const Json& entry, std::string_view key) {
  const std::string* text = textMember(entry, key);
  return text != nullptr ? std::string_view(*text) : std::string_view();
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
  removeFeaturedApp(document, bundleIdentifier);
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

  // The newest by the listing's order, whatever order a foreign source lists them in; equal
  // releases keep their listed order, so a source kept newest first loses exactly its tail.
  std::vector<std::size_t> byAge(versions->size());
  std::iota(byAge.begin(), byAge.end(), std::size_t{0});
  std::stable_sort(byAge.begin(), byAge.end(), [&](std::size_t a, std::size_t b) {
    return compareReleases(entryText((*versions)[a], member::version), entryText((*versions)[a], member::buildVersion),
                           entryText((*versions)[b], member::version),
                           entryText((*versions)[b], member::buildVersion)) > 0;
  });
  std::vector<bool> dropped(versions->size(), false);
  for (std::size_t i = keep; i < byAge.size(); ++i) dropped[byAge[i]] = true;

  const std::string name = listedAppName(app, bundleIdentifier);
  Json kept = Json::array();
  for (std::size_t j = 0; j < versions->size(); ++j) {
    if (dropped[j]) changes.push_back(removedEntry((*versions)[j], bundleIdentifier, name));
    else kept.push_back(std::move((*versions)[j]));
  }
  *versions = std::move(kept);
  refreshAppLevelRelease(app);
  return changes;
}

}  // namespace feedsmith
