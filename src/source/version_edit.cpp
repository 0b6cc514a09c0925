
/*
 * Picks one entry of an app's "versions" from a version choice, then assigns given members to that
 * entry. The pick comes first and throws unless exactly one entry matches, so a choice that fails
 * assigns nothing. Once the members are in place, the app-level release is refreshed, and a change
 * record describes the edit.
 */
#include "source/version_edit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/app_edit.h"
#include "source/merge.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

namespace {

// A long history is cut short in a message: its first entries say enough.
constexpr std::size_t kLabelsShown = 10;

std::string joined(const std::vector<std::string>& labels) {
  std::string text;
  // Twelve labels give the first ten and then the ellipsis; exactly ten are shown without one.
  for (std::size_t i = 0; i < labels.size() && i < kLabelsShown; ++i) text += (i == 0 ? "" : ", ") + labels[i];
  if (labels.size() > kLabelsShown) text += ", \u2026";
  return text;
}

// The app's "versions", or null where it has none.
const json::Value& versionsOf(const json::Value& app) {
  // Static, so that the returned reference outlives the call.
  static const json::Value none;
  const json::Value* versions = app.find(member::versions);
  return versions != nullptr ? *versions : none;
}

}  // namespace

std::size_t chosenVersion(const json::Value& app, const VersionChoice& choice, std::string_view bundleIdentifier,
                          Unmatched unmatched) {
  const json::Value& versions = versionsOf(app);
  const std::vector<std::size_t> matches = matchingVersions(versions, choice, bundleIdentifier);
  const std::string appText = "The app \"" + std::string(bundleIdentifier) + "\"";
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) {
    const std::vector<std::string> listed = listedVersionLabels(versions);
    std::string message = appText + " lists no version " + versionLabel(choice.version, choice.build.value_or("")) +
                          (listed.empty() ? "; it lists no versions." : "; it lists " + joined(listed) + ".");
    // The text is the same either way; only the exception type depends on the caller.
    if (unmatched == Unmatched::usageError) throw UsageError(message);
    throw DocumentError(message);
  }
  std::vector<std::string> labels;
  labels.reserve(matches.size());
  for (std::size_t index : matches) labels.push_back(entryLabel(versions[index]));
  // A usage error whatever `unmatched` says, as that governs only a choice with no match.
  throw UsageError(appText + " lists version " + choice.version + " more than once (" + joined(labels) +
                   "); choose one by its build.");
}

Change editListedVersion(json::Document& document, std::string_view bundleIdentifier, const VersionChoice& choice,
                         const json::Value& members) {
  json::Value& app = listedApp(document, bundleIdentifier);
  const std::size_t index = chosenVersion(app, choice, bundleIdentifier, Unmatched::usageError);
  json::Value& entry = document.element(*document.find(app, member::versions), index);
  for (const json::Member& given : members.members()) document.set(entry, given.key(), document.copy(given.value));
  refreshAppLevelRelease(document, app);
  // The build is read after the members are set, so an edit that gives a new "buildVersion"
  // reports the new one; an entry without a text build reports an empty one.
  return Change{ChangeKind::modifiedVersion, std::string(bundleIdentifier), choice.version,
                std::string(textMember(entry, member::buildVersion).value_or("")),
                listedAppName(app, bundleIdentifier)};
}

}  // namespace feedsmith
