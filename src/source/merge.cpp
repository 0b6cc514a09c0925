// Editing an existing source with what this run generated.
//
// The merge works on documents, never on records, so every member the records do
// not know survives where it stands. Values the user typed always win; values
// the import only derived or defaulted never overwrite what the source already
// says; what follows from the package itself (permissions, size, digest,
// minimum OS) is always refreshed. An existing file is hand-editable, so each
// member the merge relies on is checked, and a shape it cannot edit ends the
// command with a message saying what is wrong and where.
#include "source/merge.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "source/listing.h"
#include "source/records.h"
#include "source/screenshot_edit.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

// `value` as the member `key` of `object`: in place where it is there, else
// right after the member `after` (appended when that is missing too).
void placeMember(json::Document& document, json::Value& object, std::string_view key, json::Value value,
                 std::string_view after) {
  if (json::Value* existing = document.find(object, key)) {
    *existing = value;
    return;
  }
  const auto members = object.members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].key() != after) continue;
    document.insert(object, i + 1, key, value);
    return;
  }
  document.insert(object, members.size(), key, value);
}

// The imported value replaces the member where it stands or is appended (a
// build beside its version); when the import has none, a stale value would be
// worse than none, so it goes. A build is the entry's identity, never removed.
void takeImported(json::Document& document, json::Value& into, const json::Value& imported, std::string_view key) {
  const json::Value* member = imported.find(key);
  if (key == member::buildVersion) {
    if (member != nullptr) placeMember(document, into, key, document.copy(*member), member::version);
  } else if (member == nullptr) {
    document.erase(into, key);
  } else {
    document.set(into, key, document.copy(*member));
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
json::Value appLevelVersion(json::Document& document, const json::Value& app) {
  json::Value entry = document.object({});
  for (const auto& [appKey, versionKey] : kAppLevelVersionMembers)
    if (const json::Value* member = app.find(appKey)) document.set(entry, versionKey, document.copy(*member));
  return entry;
}

// Older clients read the release from the app itself; those members, where the
// app carries them, follow the newest entry so both kinds of client agree.
void refreshAppLevelVersion(json::Document& document, json::Value& app, const json::Value& newest) {
  if (!newest.isObject()) return;
  for (const auto& [appKey, versionKey] : kAppLevelVersionMembers) {
    json::Value* target = document.find(app, appKey);
    const json::Value* source = newest.find(versionKey);
    if (target != nullptr && source != nullptr) *target = document.copy(*source);
  }
}

}  // namespace

void refreshAppLevelRelease(json::Document& document, json::Value& app) {
  const json::Value* versions = app.find(member::versions);
  if (versions != nullptr && versions->isArray() && !versions->empty())
    refreshAppLevelVersion(document, app, (*versions)[0]);
}

namespace {

void requireObject(const json::Value& value, const char* what) {
  if (!value.isObject()) throw DocumentError(std::string("The ") + what + " to merge is not a JSON object.");
}

// An option that was not given encodes as null, so only typed values land
// here; the automatic name is not null and must be held back explicitly.
void takeTypedSourceMembers(json::Document& document, json::Value& result, const json::Value& generated,
                            const GivenMembers& given) {
  for (std::string_view key : Source::CodingKeys) {
    if (key == member::apps) continue;
    const json::Value* member = generated.find(key);
    if (member == nullptr || member->isNull()) continue;
    if (key == member::name && !given.contains(DocumentLevel::source, key)) continue;
    // Clients read the identifier with the name; a source that lacks one gets it beside it.
    if (key == member::identifier) placeMember(document, result, key, document.copy(*member), member::name);
    else document.set(result, key, document.copy(*member));
  }
}

// The listed app's versions. Older sources list the release on the app itself
// and have no "versions"; such an app gets the array with that release as its
// entry, so it is the match when it is the imported version and is kept, in its
// place by version, when it is not.
json::Value listedVersions(json::Document& document, const json::Value& existingApp, const std::string& identifier) {
  const json::Value* versionsMember = existingApp.find(member::versions);
  if (versionsMember != nullptr && !versionsMember->isNull()) {
    if (!versionsMember->isArray())
      throw DocumentError("The app \"" + identifier + "\" in the source has no \"versions\" array.");
    return *versionsMember;
  }
  if (existingApp.find("version") != nullptr) {
    requiredText(existingApp, "version", "the app \"" + identifier + "\" in the source");
    const json::Value entry = appLevelVersion(document, existingApp);
    return document.array({&entry, 1});
  }
  return document.array({});
}

void mergeVersionEntry(json::Document& document, const json::Value& imported, json::Value& existing,
                       const GivenMembers& given) {
  requireObject(imported, "imported version");
  requireObject(existing, "existing version");
  for (std::string_view key : AppVersion::CodingKeys)
    if (versionMemberFollowsImport(key, given)) takeImported(document, existing, imported, key);
}

void mergeAppEntry(json::Document& document, const json::Value& imported, json::Value& existing,
                   const GivenMembers& given, std::string_view identifier) {
  requireObject(imported, "imported app");
  requireObject(existing, "existing app");
  for (std::string_view key : App::CodingKeys) {
    if (!appMemberFollowsImport(key, given)) continue;
    // Given screenshots set the device lists they name and keep the others.
    const json::Value* screenshots = imported.find(key);
    if (key == member::screenshots && screenshots != nullptr)
      setScreenshots(document, existing, *screenshots, identifier);
    else takeImported(document, existing, imported, key);
  }
}

// The imported app's version merged into the app already listed, in place: a new
// version goes where it falls, newest first, a known one is edited where it stands. The entries keep their
// storage, so each keeps where it stood in the text.
ChangeKind mergeIntoListedApp(json::Document& document, json::Value& existingApp, const json::Value& importedApp,
                              const std::string& identifier, const GivenMembers& given, std::string_view packageBuild) {
  const json::Value* importedVersions = importedApp.find(member::versions);
  if (importedVersions == nullptr || !importedVersions->isArray() || importedVersions->empty())
    throw DocumentError("The imported app \"" + identifier + "\" has no version to merge.");
  const json::Value& importedVersion = (*importedVersions)[0];
  requireObject(importedVersion, "imported version");
  const std::string version = requiredText(importedVersion, member::version);
  // The entry's own build where the import recorded one, else the package's.
  std::string build = requiredText(importedVersion, member::buildVersion);
  if (build.empty()) build = packageBuild;

  json::Value versions = listedVersions(document, existingApp, identifier);
  const std::optional<std::size_t> found = findVersion(versions, version, build, identifier, Damaged::fails);
  ChangeKind change;
  if (!found) {
    // Clients take the first entry as the newest, so an older version goes below the newer ones.
    const std::size_t position = newestFirstPosition(versions, version, build);
    document.insertElement(versions, position, document.copy(importedVersion));
    change = position == 0 ? ChangeKind::addedVersion : ChangeKind::addedOlderVersion;
  } else {
    mergeVersionEntry(document, importedVersion, document.element(versions, *found), given);
    change = ChangeKind::mergedApp;
  }
  refreshAppLevelVersion(document, existingApp, versions[0]);
  document.set(existingApp, member::versions, versions);
  mergeAppEntry(document, importedApp, existingApp, given, identifier);
  return change;
}

}  // namespace

ChangeKind mergeIntoExisting(const json::Value& generated, json::Document& existing, const GivenMembers& given,
                             std::string_view packageBuild) {
  json::Value& result = existing.root();
  if (!result.isObject()) throw DocumentError("The source's top level is not a JSON object.");
  takeTypedSourceMembers(existing, result, generated, given);

  const json::Value* generatedApps = generated.find(member::apps);
  if (generatedApps == nullptr || !generatedApps->isArray() || generatedApps->empty())
    return ChangeKind::modifiedSource;
  const json::Value& importedApp = (*generatedApps)[0];
  requireObject(importedApp, "imported app");
  const std::string identifier = requiredText(importedApp, member::bundleIdentifier);

  json::Value* apps = existing.find(result, member::apps);
  if (apps == nullptr || apps->isNull()) {
    const json::Value app = existing.copy(importedApp);
    existing.set(result, member::apps, existing.array({&app, 1}));
    return ChangeKind::addedApp;
  }
  if (!apps->isArray()) throw DocumentError("The source's \"apps\" member is not an array.");

  const std::optional<std::size_t> appIndex = findApp(*apps, identifier, Damaged::fails);
  if (!appIndex) {
    existing.insertElement(*apps, apps->size(), existing.copy(importedApp));
    return ChangeKind::addedApp;
  }
  return mergeIntoListedApp(existing, existing.element(*apps, *appIndex), importedApp, identifier, given, packageBuild);
}

}  // namespace feedsmith
