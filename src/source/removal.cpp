
#include "source/removal.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "source/app_edit.h"
#include "source/featured_apps.h"
#include "source/listing.h"
#include "source/merge.h"
#include "source/version_edit.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

namespace {

// An entry without a text version (or build) compares as the empty text: older than any numbered release.
std::string_view entryText(const json::Value& entry, std::string_view key) {
  return textMember(entry, key).value_or(std::string_view());
}

Change removedEntry(const json::Value& entry, std::string_view bundleIdentifier, const std::string& appName) {
  return Change{ChangeKind::removedVersion, std::string(bundleIdentifier),
                std::string(entryText(entry, member::version)), std::string(entryText(entry, member::buildVersion)),
                appName};
}

}  // namespace

Change removeApp(json::Document& document, std::string_view bundleIdentifier) {
  json::Value& app = listedApp(document, bundleIdentifier);
  Change change{ChangeKind::removedApp, std::string(bundleIdentifier), {}, {}, listedAppName(app, bundleIdentifier)};
  json::Value& apps = *document.find(document.root(), member::apps);
  // listedApp handed out the element's slot, so its address gives its place.
  document.eraseElement(apps, static_cast<std::size_t>(&app - apps.elements().data()));
  removeFeaturedApp(document, bundleIdentifier);
  return change;
}

Change removeVersion(json::Document& document, std::string_view bundleIdentifier, const VersionChoice& choice) {
  json::Value& app = listedApp(document, bundleIdentifier);
  const std::size_t index = chosenVersion(app, choice, bundleIdentifier, Unmatched::failure);
  json::Value& versions = *document.find(app, member::versions);
  Change change = removedEntry(versions[index], bundleIdentifier, listedAppName(app, bundleIdentifier));
  if (versions.size() == 1)
    throw DocumentError("Version " + versionLabel(change.version, change.build) + " is the only version of the app \"" +
                        std::string(bundleIdentifier) + "\"; remove the app instead.");
  document.eraseElement(versions, index);
  refreshAppLevelRelease(document, app);
  return change;
}

ChangeList pruneVersions(json::Document& document, std::string_view bundleIdentifier, std::size_t keep) {
  json::Value& app = listedApp(document, bundleIdentifier);
  ChangeList changes;
  json::Value* versions = document.find(app, member::versions);
  keep = std::max<std::size_t>(keep, 1);
  if (versions == nullptr || !versions->isArray() || versions->size() <= keep) return changes;

  // The newest by the listing's order, whatever order a foreign source lists them in; equal
  // releases keep their listed order, so a source kept newest first loses exactly its tail.
  const json::Value& listed = *versions;
  std::vector<std::size_t> byAge(listed.size());
  std::iota(byAge.begin(), byAge.end(), std::size_t{0});
  std::stable_sort(byAge.begin(), byAge.end(), [&](std::size_t a, std::size_t b) {
    return compareReleases(entryText(listed[a], member::version), entryText(listed[a], member::buildVersion),
                           entryText(listed[b], member::version), entryText(listed[b], member::buildVersion)) > 0;
  });
  std::vector<bool> dropped(listed.size(), false);
  for (std::size_t i = keep; i < byAge.size(); ++i) dropped[byAge[i]] = true;

  const std::string name = listedAppName(app, bundleIdentifier);
  for (std::size_t j = 0; j < listed.size(); ++j)
    if (dropped[j]) changes.push_back(removedEntry(listed[j], bundleIdentifier, name));
  // From the end, so that the places still to go stay where they were.
  for (std::size_t j = dropped.size(); j-- > 0;)
    if (dropped[j]) document.eraseElement(*versions, j);
  refreshAppLevelRelease(document, app);
  return changes;
}

}  // namespace feedsmith
