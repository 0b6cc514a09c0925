// Editing an existing source with what this run generated.
//
// The merge works on trees, never on records, so every member the records do
// not know survives where it stands. Values the user typed always win; values
// the import only derived or defaulted never overwrite what the source already
// says; what follows from the package itself (permissions, size, digest,
// minimum OS) is always refreshed. An existing file is hand-editable, so each
// member the merge relies on is checked, and a shape it cannot edit ends the
// command with a message saying what is wrong and where.
#include "source/merge.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "source/listing.h"
#include "source/screenshot_edit.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

// `value` as the member `key` of `object`: in place where it is there, else
// right after the member `after` (appended when that is missing too). An
// ordered object cannot insert in the middle, so it is rebuilt.
void placeMember(Json& object, std::string_view key, Json value, std::string_view after) {
  auto existing = object.find(key);
  if (existing != object.end()) {
    *existing = std::move(value);
    return;
  }
  if (object.find(after) == object.end()) {
    object[std::string(key)] = std::move(value);
    return;
  }
  Json rebuilt = Json::object();
  auto member = object.begin();
  for (bool passed = false; !passed; ++member) {
    passed = member.key() == after;
    rebuilt[member.key()] = std::move(*member);
  }
  rebuilt[std::string(key)] = std::move(value);
  for (; member != object.end(); ++member) rebuilt[member.key()] = std::move(*member);
  object = std::move(rebuilt);
}

// The imported value replaces the member where it stands or is appended (a
// build beside its version); when the import has none, a stale value would be
// worse than none, so it goes. A build is the entry's identity, never removed.
void takeImported(Json& into, const Json& imported, std::string_view key) {
  auto member = imported.find(key);
  if (key == member::buildVersion) {
    if (member != imported.end()) placeMember(into, key, *member, member::version);
  } else if (member == imported.end()) {
    into.erase(std::string(key));
  } else {
    into[std::string(key)] = *member;
  }
}

// What follows from the package itself is refreshed whatever was given; an
// entry written before builds were recorded gains its package's build.
bool versionMemberFollowsImport(std::string_view key, const GivenMembers& given) {
  return key == member::size || key == member::sha256 || key == member::minOSVersion || key == member::buildVersion ||
         given.contains(DocumentLevel::version, key);
}

bool appMemberFollowsImport(std::string_view key, const GivenMembers& given) {
  return key == member::appPermissions || given.contains(DocumentLevel::app, key);
}

// The release an app of the older shape lists, as a version entry.
Json appLevelVersion(const Json& app) {
  Json entry = Json::object();
  for (const auto& [appKey, versionKey] : kAppLevelVersionMembers) {
    auto member = app.find(appKey);
    if (member != app.end()) entry[std::string(versionKey)] = *member;
  }
  return entry;
}

// Older clients read the release from the app itself; those members, where the
// app carries them, follow the newest entry so both kinds of client agree.
void refreshAppLevelVersion(Json& app, const Json& newest) {
  if (!newest.is_object()) return;
  for (const auto& [appKey, versionKey] : kAppLevelVersionMembers) {
    auto target = app.find(appKey);
    auto source = newest.find(versionKey);
    if (target != app.end() && source != newest.end()) *target = *source;
  }
}

}  // namespace

void refreshAppLevelRelease(Json& app) {
  auto versions = app.find(member::versions);
  if (versions != app.end() && versions->is_array() && !versions->empty()) refreshAppLevelVersion(app, (*versions)[0]);
}

namespace {

void requireObject(const Json& value, const char* what) {
  if (!value.is_object()) throw DocumentError(std::string("The ") + what + " to merge is not a JSON object.");
}

// An option that was not given encodes as null, so only typed values land
// here; the automatic name is not null and must be held back explicitly.
void takeTypedSourceMembers(Json& result, const Json& generated, const GivenMembers& given) {
  for (std::string_view key : Source::CodingKeys) {
    if (key == member::apps) continue;
    auto member = generated.find(key);
    if (member == generated.end() || member->is_null()) continue;
    if (key == member::name && !given.contains(DocumentLevel::source, key)) continue;
    // Clients read the identifier with the name; a source that lacks one gets it beside it.
    if (key == member::identifier) placeMember(result, key, *member, member::name);
    else result[std::string(key)] = *member;
  }
}

// The listed app's versions, moved out of it. Older sources list the release on
// the app itself and have no "versions"; such an app gets the array with that
// release as its entry, so it is the match when it is the imported version and
// is kept, in its place by version, when it is not.
Json takeListedVersions(Json& existingApp, const std::string& identifier) {
  auto versionsMember = existingApp.find(member::versions);
  Json existingVersions = Json::array();
  if (versionsMember != existingApp.end() && !versionsMember->is_null()) {
    if (!versionsMember->is_array())
      throw DocumentError("The app \"" + identifier + "\" in the source has no \"versions\" array.");
    existingVersions = std::move(*versionsMember);
  } else if (existingApp.contains("version")) {
    requiredText(existingApp, "version", "the app \"" + identifier + "\" in the source");
    existingVersions.push_back(appLevelVersion(existingApp));
  }
  return existingVersions;
}

Json mergeVersionEntry(const Json& imported, Json existing, const GivenMembers& given) {
  requireObject(imported, "imported version");
  requireObject(existing, "existing version");
  Json result = std::move(existing);
  for (std::string_view key : AppVersion::CodingKeys)
    if (versionMemberFollowsImport(key, given)) takeImported(result, imported, key);
  return result;
}

Json mergeAppEntry(const Json& imported, Json existing, const GivenMembers& given, std::string_view identifier) {
  requireObject(imported, "imported app");
  requireObject(existing, "existing app");
  Json result = std::move(existing);
  for (std::string_view key : App::CodingKeys) {
    if (!appMemberFollowsImport(key, given)) continue;
    // Given screenshots set the device lists they name and keep the others.
    auto screenshots = imported.find(key);
    if (key == member::screenshots && screenshots != imported.end()) setScreenshots(result, *screenshots, identifier);
    else takeImported(result, imported, key);
  }
  return result;
}

// The imported app's version merged into the app already listed, in place: a new
// version goes where it falls, newest first, a known one is edited where it stands. The versions are
// moved out, merged and moved back, never copied.
ChangeKind mergeIntoListedApp(Json& existingApp, const Json& importedApp, const std::string& identifier,
                              const GivenMembers& given, std::string_view packageBuild) {
  auto importedVersions = importedApp.find(member::versions);
  if (importedVersions == importedApp.end() || !importedVersions->is_array() || importedVersions->empty())
    throw DocumentError("The imported app \"" + identifier + "\" has no version to merge.");
  const Json& importedVersion = (*importedVersions)[0];
  requireObject(importedVersion, "imported version");
  const std::string version = requiredText(importedVersion, member::version);
  // The entry's own build where the import recorded one, else the package's.
  std::string build = requiredText(importedVersion, member::buildVersion);
  if (build.empty()) build = packageBuild;

  Json existingVersions = takeListedVersions(existingApp, identifier);
  const std::optional<std::size_t> found = findVersion(existingVersions, version, build, identifier, Damaged::fails);
  ChangeKind change;
  Json versions;
  if (!found) {
    // Clients take the first entry as the newest, so an older version goes below the newer ones.
    const std::size_t position = newestFirstPosition(existingVersions, version, build);
    versions = std::move(existingVersions);
    versions.insert(versions.cbegin() + static_cast<std::ptrdiff_t>(position), importedVersion);
    change = position == 0 ? ChangeKind::addedVersion : ChangeKind::addedOlderVersion;
  } else {
    versions = std::move(existingVersions);
    versions[*found] = mergeVersionEntry(importedVersion, std::move(versions[*found]), given);
    change = ChangeKind::mergedApp;
  }
  refreshAppLevelVersion(existingApp, versions[0]);
  existingApp[std::string(member::versions)] = std::move(versions);
  existingApp = mergeAppEntry(importedApp, std::move(existingApp), given, identifier);
  return change;
}

}  // namespace

std::pair<Json, ChangeKind> mergeIntoExisting(const Json& generated, Json existing, const GivenMembers& given,
                                              std::string_view packageBuild) {
  if (!existing.is_object()) throw DocumentError("The source's top level is not a JSON object.");
  Json result = std::move(existing);
  takeTypedSourceMembers(result, generated, given);

  auto generatedApps = generated.find(member::apps);
  if (generatedApps == generated.end() || !generatedApps->is_array() || generatedApps->empty())
    return {std::move(result), ChangeKind::modifiedSource};
  const Json& importedApp = (*generatedApps)[0];
  requireObject(importedApp, "imported app");
  const std::string identifier = requiredText(importedApp, member::bundleIdentifier);

  auto appsMember = result.find(member::apps);
  if (appsMember == result.end() || appsMember->is_null()) {
    result[std::string(member::apps)] = Json::array({importedApp});
    return {std::move(result), ChangeKind::addedApp};
  }
  if (!appsMember->is_array()) throw DocumentError("The source's \"apps\" member is not an array.");
  Json& apps = *appsMember;

  const std::optional<std::size_t> appIndex = findApp(apps, identifier, Damaged::fails);
  if (!appIndex) {
    apps.push_back(importedApp);
    return {std::move(result), ChangeKind::addedApp};
  }
  const ChangeKind change = mergeIntoListedApp(apps[*appIndex], importedApp, identifier, given, packageBuild);
  return {std::move(result), change};
}

}  // namespace feedsmith
