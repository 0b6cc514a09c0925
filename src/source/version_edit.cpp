// Editing a listed version; see version_edit.h.
#include "source/version_edit.h"

#include <string>
#include <vector>

#include "source/app_edit.h"
#include "source/merge.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

// A long history is cut short in a message: its first entries say enough.
constexpr std::size_t kLabelsShown = 10;

std::string joined(const std::vector<std::string>& labels) {
  std::string text;
  for (std::size_t i = 0; i < labels.size() && i < kLabelsShown; ++i) text += (i == 0 ? "" : ", ") + labels[i];
  if (labels.size() > kLabelsShown) text += ", \u2026";
  return text;
}

const Json& versionsOf(const Json& app) {
  static const Json none = Json::array();
  auto versions = app.find(member::versions);
  return versions != app.end() && versions->is_array() ? *versions : none;
}

}  // namespace

std::size_t chosenVersion(const Json& app, const VersionChoice& choice, std::string_view bundleIdentifier,
                          Unmatched unmatched) {
  const Json& versions = versionsOf(app);
  const std::vector<std::size_t> matches = matchingVersions(versions, choice, bundleIdentifier);
  const std::string appText = "The app \"" + std::string(bundleIdentifier) + "\"";
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) {
    const std::vector<std::string> listed = listedVersionLabels(versions);
    std::string message = appText + " lists no version " + versionLabel(choice.version, choice.build.value_or("")) +
                          (listed.empty() ? "; it lists no versions." : "; it lists " + joined(listed) + ".");
    if (unmatched == Unmatched::usageError) throw UsageError(message);
    throw DocumentError(message);
  }
  std::vector<std::string> labels;
  labels.reserve(matches.size());
  for (std::size_t index : matches) labels.push_back(listedVersionLabels(Json::array({versions[index]})).front());
  throw UsageError(appText + " lists version " + choice.version + " more than once (" + joined(labels) +
                   "); choose one by its build.");
}

Change editListedVersion(Json& document, std::string_view bundleIdentifier, const VersionChoice& choice,
                         const Json& members) {
  Json& app = listedApp(document, bundleIdentifier);
  const std::size_t index = chosenVersion(app, choice, bundleIdentifier, Unmatched::usageError);
  Json& entry = app[std::string(member::versions)][index];
  for (const auto& [key, value] : members.items()) entry[key] = value;
  refreshAppLevelRelease(app);
  const std::string* build = textMember(entry, member::buildVersion);
  return Change{ChangeKind::modifiedVersion, std::string(bundleIdentifier), choice.version, build ? *build : "",
                listedAppName(app, bundleIdentifier)};
}

}  // namespace feedsmith
