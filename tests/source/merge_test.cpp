// Merging a generated source into an existing document: what is replaced, kept,
// added and refused, checked on whole documents.
#include "source/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/source_text.h"
#include "source/document.h"
#include "source/records.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/parser.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

using testing::oneLine;
using testing::parsedSourceDocument;

// `existing` with `generated` merged into it, and what the merge says it did.
struct Merged {
  // Owned by the result, so the edited document outlives the call and tests can unpack it with
  // structured bindings.
  json::Document document;
  ChangeKind change;
};
// Runs one merge the way the tests need it: the generated source is encoded to JSON, the merge
// edits the by-value `existing` in place, and the edited copy is handed back with the reported
// kind. The defaults stand for no typed options and no known package build.
Merged merge(const Source& generated, json::Document existing, const GivenMembers& given = {},
             std::string_view packageBuild = {}) {
  // A named local keeps the encoded tree alive while the merge reads from its root.
  const json::Document encoded = encodedDocument(generated);
  const ChangeKind change = mergeIntoExisting(encoded.root(), existing, given, packageBuild);
  // The merge has to finish before this move. Braced members are evaluated left to right, so
  // calling it in the second slot would edit a document that had already been moved from.
  return {std::move(existing), change};
}

// The source `update` builds from no options: a default name and nothing else.
Source generatedSource(std::vector<App> apps = {}) {
  Source source;
  // Must differ from every name in the existing documents, or the cases that expect a default name
  // to be ignored would prove nothing.
  source.name = "My Korvane Source";
  source.apps = std::move(apps);
  return source;
}

// What importing Notes 2.0 yields: derived and default values, one version.
App importedNotes(std::string version = "2.0", std::string bundleIdentifier = "com.example.notes",
                  std::optional<std::string> build = std::nullopt) {
  // Apart from the identifier, which matches by default, the values differ from those in
  // kOldAppValues and kOldVersion, so an expected text shows which side each member came from.
  // Subtitle and category stay unset on purpose, which the case with a given null value relies on.
  App app;
  app.name = "Notes";
  app.bundleIdentifier = std::move(bundleIdentifier);
  // Fixed even when another bundle identifier is passed in; importedAppJson repeats the same
  // address, so both must change together.
  app.iconURL = "https://picsum.photos/seed/com.example.notes/400/400";
  app.developerName = "Derived Dev";
  app.localizedDescription = "An app.";
  app.tintColor = "#123456";
  // An entitlement without a second value is expected in the document as a bare string, not as an
  // object; see kNewPermissions.
  app.permissions.entitlements = {{"new-entitlement", std::nullopt}};
  app.permissions.privacy = {{"NSCameraUsageDescription", "New camera text."}};
  // Without width and height the screenshot is expected to encode as "imageURL" alone.
  app.screenshots = {Screenshot{"https://picsum.photos/400/800", std::nullopt, std::nullopt}};
  AppVersion entry;
  entry.version = std::move(version);
  // Left empty, the encoded version has no "buildVersion" member at all, which is different from
  // an explicit null.
  entry.buildVersion = std::move(build);
  entry.date = "2024-06-01T09:00:00+02:00";
  entry.localizedDescription = "Bug fixes and improvements.";
  entry.downloadURL = "https://example.com/Notes.ipa";
  entry.size = 500;
  entry.sha256 = "newdigest";
  entry.minOSVersion = "16.0";
  app.versions = {entry};
  return app;
}

// The imported app as it lands in a document, for the expected texts.
std::string importedVersionJson(const std::string& version = "2.0", const std::string& build = "") {
  // The build piece first closes the version string and leaves its own value open for the next
  // literal to close. With "2.1" and "46" the text starts
  // {"version":"2.1","buildVersion":"46","date": and with no build it starts
  // {"version":"2.0","date": instead.
  return R"({"version":")" + version + (build.empty() ? "" : R"(","buildVersion":")" + build) +
         R"(","date":"2024-06-01T09:00:00+02:00",)"
         R"("localizedDescription":"Bug fixes and improvements.","downloadURL":"https://example.com/Notes.ipa",)"
         R"("size":500,"sha256":"newdigest","minOSVersion":"16.0"})";
}

// The encoded form of the permissions set in importedNotes. Refreshed apps are expected to hold
// exactly this object, so the old one is replaced whole, not combined member by member.
const char* const kNewPermissions =
    R"({"entitlements":["new-entitlement"],"privacy":{"NSCameraUsageDescription":"New camera text."}})";

std::string importedAppJson(const std::string& bundleIdentifier = "com.example.notes",
                            const std::string& version = "2.0") {
  // An app's unset subtitle and category are written as null, while an unset build number or
  // screenshot size is left out. The member order matters too, because the tests compare whole
  // texts.
  return R"({"name":"Notes","bundleIdentifier":")" + bundleIdentifier +
         R"(","developerName":"Derived Dev","subtitle":null,)"
         R"("localizedDescription":"An app.","iconURL":"https://picsum.photos/seed/com.example.notes/400/400",)"
         R"("tintColor":"#123456","category":null,"screenshots":[{"imageURL":"https://picsum.photos/400/800"}],)"
         R"("versions":[)" +
         importedVersionJson(version) + R"(],"appPermissions":)" + kNewPermissions + "}";
}

// The existing source has members the records do not know at every level.
const char* const kOldVersion =
    R"({"version":"1.0","date":"2023-01-01","localizedDescription":"First.","downloadURL":"old.ipa",)"
    R"("size":100,"sha256":"olddigest","minOSVersion":"14.0","custom":"v"})";
// "extra" has no counterpart in the imported permissions, so a merge that only updated known
// members would leave it behind and fail the refreshed cases.
const char* const kOldPermissions = R"({"entitlements":["old"],"privacy":{},"extra":true})";
// Ends with a comma because notesApp puts "screenshots" straight after it; replacement app values
// passed to notesApp must end the same way.
const char* const kOldAppValues =
    R"("name":"Old Notes","bundleIdentifier":"com.example.notes","developerName":"Old Dev",)"
    R"("subtitle":"Old app tagline","localizedDescription":"Old description.","iconURL":"old-icon.png",)"
    R"("tintColor":"#000000","category":"games",)";
// Stands before Notes in the list, so the merge has to search past a non-matching app and leave it
// as it was.
const char* const kOtherApp = R"({"name":"Other","bundleIdentifier":"com.example.other","versions":[]})";
// The unknown "custom" sits between two known members, so a value that is removed and appended
// again, not replaced in place, shows up as a changed order.
const char* const kOldHead = R"("name":"Old Name","custom":{"x":[1,2]},"subtitle":"Old tagline")";

// `versions` and `permissions` are pasted in as raw JSON, so a case can pass an array, null or any
// other shape. The trailing "custom" member checks that unknown members of the app survive.
std::string notesApp(const std::string& versions, const std::string& permissions = kOldPermissions,
                     const std::string& appValues = kOldAppValues) {
  return "{" + appValues + R"("screenshots":[{"imageURL":"old.png","width":1}],"versions":)" + versions +
         R"(,"appPermissions":)" + permissions + R"(,"custom":"kept"})";
}

// `apps` is a comma-separated list without its brackets. `head` and `tail` are member lists
// without outer commas, and neither may be empty: an empty head would give {,"apps" and fail to
// parse. The member after "apps" tells an in-place edit from an appended one.
std::string document(const std::string& apps, const std::string& head = kOldHead,
                     const std::string& tail = R"("tail":null)") {
  return "{" + head + R"(,"apps":[)" + apps + "]," + tail + "}";
}

// Other, then Notes with the given versions.
std::string existingDocument(const std::string& versions = std::string("[") + kOldVersion + "]") {
  return document(std::string(kOtherApp) + "," + notesApp(versions));
}

// The same document after the Notes app was refreshed: new permissions, given app values.
std::string refreshedDocument(const std::string& versions, const std::string& appValues = kOldAppValues) {
  // Other stays untouched, and Notes keeps its old screenshots and "custom" member. By default the
  // old app values stay as well, since derived values must not overwrite them.
  return document(std::string(kOtherApp) + "," + notesApp(versions, kNewPermissions, appValues));
}

// Filled by position, so the order of the members matters. The package build comes last with a
// default, which lets the cases that don't need it leave it out.
struct MergeCase {
  const char* label;
  std::string existing;
  Source generated;
  // The members the user typed as options. Values in `generated` without such a mark count as
  // derived and mostly give way to what the document already says.
  GivenMembers given;
  std::string expected;
  ChangeKind change;
  std::string packageBuild = {};  // the imported package's build number
};

// Marks keys of one level only, using their JSON names, so "localizedDescription" given for the
// app says nothing about the version member of the same name.
GivenMembers given(DocumentLevel level, std::initializer_list<const char*> keys) {
  GivenMembers members;
  for (const char* key : keys) members.add(level, key);
  return members;
}

// The cases run from source members through added apps and refreshed apps to the older shape and
// build numbers. Neighbouring cases often differ in one input only, so their expected texts are
// best read against each other.
std::vector<MergeCase> mergeCases() {
  // The app list of existingDocument() as it stands, for cases where Notes must stay entirely
  // unchanged, old permissions included.
  const std::string oldApps = std::string(kOtherApp) + "," + notesApp(std::string("[") + kOldVersion + "]");
  std::vector<MergeCase> cases;

  // The generated name differs from "Old Name" but isn't marked as given, so it is dropped. The
  // kind is modifiedSource even though the document ends up equal to its input.
  cases.push_back({"no app and no options changes nothing, the default name included",
                   existingDocument(),
                   generatedSource(),
                   {},
                   existingDocument(),
                   ChangeKind::modifiedSource});
  {
    Source source = generatedSource();
    source.name = "Typed Name";
    source.subtitle = "New tagline";
    source.website = "https://example.com";
    // Only the name is marked as given, yet the set subtitle and website are expected to land too.
    // "subtitle" exists and changes in place; "website" doesn't, so it goes after "tail".
    cases.push_back({"given source values replace in place or are appended at the end", existingDocument(), source,
                     given(DocumentLevel::source, {"name"}),
                     document(oldApps, R"("name":"Typed Name","custom":{"x":[1,2]},"subtitle":"New tagline")",
                              R"("tail":null,"website":"https://example.com")"),
                     ChangeKind::modifiedSource});
  }
  {
    Source source = generatedSource();
    source.name = "Named After The App";
    // The name here is neither the default nor the old one, so the merge can't pass by comparing
    // against the default name; only the missing mark keeps "Old Name".
    cases.push_back({"a name that was not typed never replaces the existing one",
                     existingDocument(),
                     source,
                     {},
                     existingDocument(),
                     ChangeKind::modifiedSource});
  }
  // With no app to place, the shape of "apps" is never checked. The same string is refused in
  // RefusesShapesItCannotEditAndSaysWhere, where an app is merged.
  cases.push_back({"an \"apps\" member of any shape is left alone when no app is merged",
                   R"({"name":"n","apps":"not a list"})",
                   generatedSource(),
                   {},
                   R"({"name":"n","apps":"not a list"})",
                   ChangeKind::modifiedSource});

  // A new app has no older values to protect, so its derived values are written in full, and the
  // existing Notes app keeps its old permissions.
  cases.push_back({"an unknown identifier appends the app",
                   existingDocument(),
                   generatedSource({importedNotes("2.0", "com.example.new")}),
                   {},
                   document(oldApps + "," + importedAppJson("com.example.new")),
                   ChangeKind::addedApp});
  // The version is "1.0" on purpose. If identifiers were compared without regard to case, this
  // would match the old entry and report mergedApp.
  cases.push_back({"letter case makes a different app",
                   existingDocument(),
                   generatedSource({importedNotes("1.0", "com.Example.Notes")}),
                   {},
                   document(oldApps + "," + importedAppJson("com.Example.Notes", "1.0")),
                   ChangeKind::addedApp});
  // Replacing the null keeps the member before "z", whereas a missing "apps" goes after it in the
  // next case.
  cases.push_back({"a null \"apps\" becomes a one-element array in place",
                   R"({"name":"n","apps":null,"z":1})",
                   generatedSource({importedNotes()}),
                   {},
                   R"({"name":"n","apps":[)" + importedAppJson() + R"(],"z":1})",
                   ChangeKind::addedApp});
  cases.push_back({"a missing \"apps\" is appended as a one-element array",
                   R"({"name":"n","z":1})",
                   generatedSource({importedNotes()}),
                   {},
                   R"({"name":"n","z":1,"apps":[)" + importedAppJson() + "]}",
                   ChangeKind::addedApp});
  cases.push_back({"an empty \"apps\" gets the app",
                   R"({"apps":[]})",
                   generatedSource({importedNotes()}),
                   {},
                   R"({"apps":[)" + importedAppJson() + "]}",
                   ChangeKind::addedApp});

  // 2.0 is newer than the listed 1.0, so its entry goes on top. Old name, icon and texts stay
  // because nothing was typed, but the permissions describe the package and change without any
  // option.
  cases.push_back({"a new version goes first; derived app values stay, permissions follow the package",
                   existingDocument(),
                   generatedSource({importedNotes("2.0")}),
                   {},
                   refreshedDocument("[" + importedVersionJson() + "," + kOldVersion + "]"),
                   ChangeKind::addedVersion});
  {
    App app = importedNotes("2.0");
    app.name = "Typed";
    app.developerName = "Typed Dev";
    app.subtitle = "Typed tagline";
    app.localizedDescription = "Typed description.";
    app.iconURL = "typed-icon.png";
    app.tintColor = "#ffffff";
    app.category = "utilities";
    // The list is empty and "screenshots" isn't among the given keys, so the old screenshot must
    // survive and not be wiped by an empty array.
    app.screenshots.clear();
    cases.push_back(
        {"typed app values replace the existing ones, screenshots stay", existingDocument(), generatedSource({app}),
         given(DocumentLevel::app,
               {"name", "developerName", "subtitle", "localizedDescription", "iconURL", "tintColor", "category"}),
         refreshedDocument("[" + importedVersionJson() + "," + kOldVersion + "]",
                           R"("name":"Typed","bundleIdentifier":"com.example.notes",)"
                           R"("developerName":"Typed Dev","subtitle":"Typed tagline",)"
                           R"("localizedDescription":"Typed description.","iconURL":"typed-icon.png",)"
                           R"("tintColor":"#ffffff","category":"utilities",)"),
         ChangeKind::addedVersion});
  }
  // importedNotes sets no subtitle, so it encodes as null. Marked as given, that null replaces
  // "Old app tagline"; without the mark, as in the cases above, the tagline stays.
  cases.push_back({"a given option whose imported value is null still replaces", existingDocument(),
                   generatedSource({importedNotes("2.0")}), given(DocumentLevel::app, {"subtitle"}),
                   refreshedDocument("[" + importedVersionJson() + "," + kOldVersion + "]",
                                     R"("name":"Old Notes","bundleIdentifier":"com.example.notes",)"
                                     R"("developerName":"Old Dev","subtitle":null,)"
                                     R"("localizedDescription":"Old description.","iconURL":"old-icon.png",)"
                                     R"("tintColor":"#000000","category":"games",)"),
                   ChangeKind::addedVersion});

  // A refreshed entry is split in two. Size, digest and minimum OS describe the package and change
  // (100 to 500, "olddigest" to "newdigest", "14.0" to "16.0"), while date, description and
  // download address stay unless they were typed. The unknown "custom" stays in both cases.
  cases.push_back({"the same version is refreshed in place: package values follow, derived ones stay",
                   existingDocument(),
                   generatedSource({importedNotes("1.0")}),
                   {},
                   refreshedDocument(R"([{"version":"1.0","date":"2023-01-01","localizedDescription":"First.",)"
                                     R"("downloadURL":"old.ipa","size":500,"sha256":"newdigest",)"
                                     R"("minOSVersion":"16.0","custom":"v"}])"),
                   ChangeKind::mergedApp});
  // The same refresh with the three protected members marked as given, so they now follow the
  // import as well.
  cases.push_back({"typed version values replace in a refreshed version", existingDocument(),
                   generatedSource({importedNotes("1.0")}),
                   given(DocumentLevel::version, {"date", "localizedDescription", "downloadURL"}),
                   refreshedDocument(R"([{"version":"1.0","date":"2024-06-01T09:00:00+02:00",)"
                                     R"("localizedDescription":"Bug fixes and improvements.",)"
                                     R"("downloadURL":"https://example.com/Notes.ipa","size":500,)"
                                     R"("sha256":"newdigest","minOSVersion":"16.0","custom":"v"}])"),
                   ChangeKind::mergedApp});
  {
    App app = importedNotes("1.0");
    // Leaves "sha256" out of the encoded version. Keeping the old digest would pair it with the
    // size of a different package, so the member is expected to disappear.
    app.versions[0].sha256.reset();
    cases.push_back({"a package without digest removes the stale one",
                     existingDocument(),
                     generatedSource({app}),
                     {},
                     refreshedDocument(R"([{"version":"1.0","date":"2023-01-01","localizedDescription":"First.",)"
                                       R"("downloadURL":"old.ipa","size":500,"minOSVersion":"16.0","custom":"v"}])"),
                     ChangeKind::mergedApp});
  }
  // Only the package values are filled in. The entry also lacks a date, a description and a
  // download address, but those are derived here and are not added.
  cases.push_back({"members a refreshed version lacks are appended in key order",
                   existingDocument(R"([{"custom":0,"version":"1.0"}])"),
                   generatedSource({importedNotes("1.0")}),
                   {},
                   refreshedDocument(R"([{"custom":0,"version":"1.0","size":500,"sha256":"newdigest",)"
                                     R"("minOSVersion":"16.0"}])"),
                   ChangeKind::mergedApp});
  // The string "odd" is skipped, and build "5" doesn't match an import without a build number.
  // Both later entries match, so the first one is refreshed and the one with "n":2 stays as it
  // was.
  cases.push_back({"a build number makes a different version; the first full match is used",
                   existingDocument(R"(["odd",{"version":"1.0","buildVersion":"5"},{"version":"1.0","n":1},)"
                                    R"({"version":"1.0","n":2}])"),
                   generatedSource({importedNotes("1.0")}),
                   {},
                   refreshedDocument(R"(["odd",{"version":"1.0","buildVersion":"5"},)"
                                     R"({"version":"1.0","n":1,"size":500,"sha256":"newdigest","minOSVersion":"16.0"},)"
                                     R"({"version":"1.0","n":2}])"),
                   ChangeKind::mergedApp});
  // With no entry to compare against, the version counts as newest and the kind is addedVersion.
  cases.push_back({"an empty versions array gets the version",
                   existingDocument("[]"),
                   generatedSource({importedNotes("2.0")}),
                   {},
                   refreshedDocument("[" + importedVersionJson() + "]"),
                   ChangeKind::addedVersion});
  {
    App app = importedNotes("2.0");
    app.screenshots = {Screenshot{"new.png", 10.0, 20.0}};
    // "screenshots" keeps its place while "appPermissions", which this app lacks, is appended
    // after "z". The sizes 10.0 and 20.0 are expected as 10 and 20.
    cases.push_back({"given screenshots replace the listed ones in place",
                     R"({"apps":[{"bundleIdentifier":"com.example.notes","screenshots":[{"imageURL":"old.png"}],)"
                     R"("versions":[],"z":0}]})",
                     generatedSource({app}), given(DocumentLevel::app, {"screenshots"}),
                     R"({"apps":[{"bundleIdentifier":"com.example.notes",)"
                     R"("screenshots":[{"imageURL":"new.png","width":10,"height":20}],"versions":[)" +
                         importedVersionJson() + R"(],"z":0,"appPermissions":)" + kNewPermissions + "}]}",
                     ChangeKind::addedVersion});
  }

  // Sources of the older shape list the release on the app itself.
  const std::string oldShapeValues =
      R"("name":"Notes","bundleIdentifier":"com.example.notes","version":"1.0","versionDate":"2023-01-01",)"
      R"("versionDescription":"First.","downloadURL":"old.ipa","size":100)";
  // The release from oldShapeValues as a "versions" entry: "versionDate" becomes "date" and
  // "versionDescription" becomes "localizedDescription". Members the app never had, such as a
  // digest, are not invented.
  const std::string oldShapeEntry = R"({"version":"1.0","date":"2023-01-01","localizedDescription":"First.",)"
                                    R"("downloadURL":"old.ipa","size":100})";
  // Release 1.0 is first copied into an entry, then 2.0 goes above it and the app's own release
  // members are overwritten in place with the values of 2.0. Without that copy, the details of 1.0
  // would be lost. "x" stays where it was.
  cases.push_back(
      {"an app of the older shape gets \"versions\", its release kept, its members follow the new one",
       document("{" + oldShapeValues + R"(,"x":1})"),
       generatedSource({importedNotes("2.0")}),
       {},
       document(R"({"name":"Notes","bundleIdentifier":"com.example.notes","version":"2.0",)"
                R"("versionDate":"2024-06-01T09:00:00+02:00",)"
                R"("versionDescription":"Bug fixes and improvements.",)"
                R"("downloadURL":"https://example.com/Notes.ipa","size":500,"x":1,"versions":[)" +
                importedVersionJson() + "," + oldShapeEntry + R"(],"appPermissions":)" + kNewPermissions + "}"),
       ChangeKind::addedVersion});
  // 0.9 is below 1.0, so its entry comes second. The members on the app itself mirror the first
  // entry and therefore keep describing 1.0.
  cases.push_back({"an older version of an older-shape app goes below its release, which stays on the app",
                   document("{" + oldShapeValues + "}"),
                   generatedSource({importedNotes("0.9")}),
                   {},
                   document("{" + oldShapeValues + R"(,"versions":[)" + oldShapeEntry + "," +
                            importedVersionJson("0.9") + R"(],"appPermissions":)" + kNewPermissions + "}"),
                   ChangeKind::addedOlderVersion});
  // The import matches the entry made from the app's own release. Its size changes from 100 to 500
  // in the entry and on the app alike, but the digest and minimum OS appear in the entry only,
  // since the app had no such members to update.
  cases.push_back({"the release an older-shape app lists is refreshed, its download address kept",
                   document("{" + oldShapeValues + "}"),
                   generatedSource({importedNotes("1.0")}),
                   {},
                   document(R"({"name":"Notes","bundleIdentifier":"com.example.notes","version":"1.0",)"
                            R"("versionDate":"2023-01-01","versionDescription":"First.","downloadURL":"old.ipa",)"
                            R"("size":500,"versions":[{"version":"1.0","date":"2023-01-01",)"
                            R"("localizedDescription":"First.","downloadURL":"old.ipa","size":500,)"
                            R"("sha256":"newdigest","minOSVersion":"16.0"}],"appPermissions":)" +
                            std::string(kNewPermissions) + "}"),
                   ChangeKind::mergedApp});
  // Unlike an older-shape app, this one names no release of its own, so there is nothing to carry
  // over and the array holds the import alone.
  cases.push_back({"a null \"versions\" is replaced in place",
                   existingDocument("null"),
                   generatedSource({importedNotes("2.0")}),
                   {},
                   refreshedDocument("[" + importedVersionJson() + "]"),
                   ChangeKind::addedVersion});
  // Because "versions" is present, the app's own "0.9" is not turned into an entry. It is simply
  // overwritten: version to "2.0" and size from 1 to 500. Release members the app lacks, such as
  // "downloadURL", are not added.
  cases.push_back(
      {"release members of an app that also has \"versions\" follow the newest entry",
       document(R"({"bundleIdentifier":"com.example.notes","version":"0.9","size":1,"versions":[)" +
                std::string(kOldVersion) + "]}"),
       generatedSource({importedNotes("2.0")}),
       {},
       document(R"({"bundleIdentifier":"com.example.notes","version":"2.0","size":500,"versions":[)" +
                importedVersionJson() + "," + kOldVersion + R"(],"appPermissions":)" + kNewPermissions + "}"),
       ChangeKind::addedVersion});
  // The null matches an import without a build number and is left in the document as it was.
  cases.push_back({"a null build number reads as none",
                   existingDocument(R"([{"version":"1.0","buildVersion":null}])"),
                   generatedSource({importedNotes("1.0")}),
                   {},
                   refreshedDocument(R"([{"version":"1.0","buildVersion":null,"size":500,"sha256":"newdigest",)"
                                     R"("minOSVersion":"16.0"}])"),
                   ChangeKind::mergedApp});

  // Imported entries carry no build number; an entry naming the package's build is that release.
  cases.push_back({"an entry with the package's build number is the matching entry",
                   existingDocument(R"([{"version":"1.0","buildVersion":"44"},{"version":"1.0","buildVersion":"45"}])"),
                   generatedSource({importedNotes("1.0")}),
                   {},
                   refreshedDocument(R"([{"version":"1.0","buildVersion":"44"},{"version":"1.0","buildVersion":"45",)"
                                     R"("size":500,"sha256":"newdigest","minOSVersion":"16.0"}])"),
                   ChangeKind::mergedApp,
                   "45"});
  // The same package build with only "44" listed: nothing matches, so a new entry goes above it.
  // That entry has no "buildVersion", because the package's build is used for matching and not
  // written.
  cases.push_back({"an entry with another build number of the version is another release",
                   existingDocument(R"([{"version":"1.0","buildVersion":"44"}])"),
                   generatedSource({importedNotes("1.0")}),
                   {},
                   refreshedDocument("[" + importedVersionJson("1.0") + R"(,{"version":"1.0","buildVersion":"44"}])"),
                   ChangeKind::addedVersion,
                   "45"});
  // Clients take the first entry as the newest: an imported version goes where it falls.
  cases.push_back(
      {"an older version goes below the newer ones, before the older ones",
       existingDocument(R"([{"version":"0.23.0"},{"version":"0.18"}])"),
       generatedSource({importedNotes("0.19.0")}),
       {},
       refreshedDocument(R"([{"version":"0.23.0"},)" + importedVersionJson("0.19.0") + R"(,{"version":"0.18"}])"),
       ChangeKind::addedOlderVersion});
  // The build is set on the imported entry itself this time. With equal versions the builds decide
  // the order, and 46 comes above 45.
  cases.push_back(
      {"a newer build of a listed version goes above it",
       existingDocument(R"([{"version":"2.1","buildVersion":"45"}])"),
       generatedSource({importedNotes("2.1", "com.example.notes", "46")}),
       {},
       refreshedDocument("[" + importedVersionJson("2.1", "46") + R"(,{"version":"2.1","buildVersion":"45"}])"),
       ChangeKind::addedVersion});
  // 44 is below 45, so the entry goes second and the kind changes to addedOlderVersion.
  cases.push_back(
      {"an earlier build of a listed version goes below it",
       existingDocument(R"([{"version":"2.1","buildVersion":"45"}])"),
       generatedSource({importedNotes("2.1", "com.example.notes", "44")}),
       {},
       refreshedDocument(R"([{"version":"2.1","buildVersion":"45"},)" + importedVersionJson("2.1", "44") + "]"),
       ChangeKind::addedOlderVersion});
  // An entry without a build is still taken as the same release. The gained "buildVersion" goes
  // right after "version", ahead of "custom", while the missing package values are appended at the
  // end.
  cases.push_back({"an entry written without a build keeps matching its package and gains its build",
                   existingDocument(R"([{"version":"2.1","custom":0}])"),
                   generatedSource({importedNotes("2.1", "com.example.notes", "45")}),
                   {},
                   refreshedDocument(R"([{"version":"2.1","buildVersion":"45","custom":0,"size":500,)"
                                     R"("sha256":"newdigest","minOSVersion":"16.0"}])"),
                   ChangeKind::mergedApp});
  // The second app with the same identifier gets neither the version nor the permissions, and the
  // number 7 keeps its place in the list.
  cases.push_back({"of two apps with the identifier the first is edited; non-objects are skipped",
                   R"({"apps":[7,{"bundleIdentifier":"com.example.notes","versions":[]},)"
                   R"({"bundleIdentifier":"com.example.notes","versions":[]}]})",
                   generatedSource({importedNotes("2.0")}),
                   {},
                   R"({"apps":[7,{"bundleIdentifier":"com.example.notes","versions":[)" + importedVersionJson() +
                       R"(],"appPermissions":)" + kNewPermissions +
                       R"(},{"bundleIdentifier":"com.example.notes","versions":[]}]})",
                   ChangeKind::addedVersion});
  return cases;
}

// Uses non-fatal checks, so one failing case doesn't hide the rest; the label in the trace tells
// which one failed.
TEST(MergeTest, EditsTheExistingDocumentAsTheOptionsAllow) {
  for (const MergeCase& c : mergeCases()) {
    SCOPED_TRACE(c.label);
    auto [merged, change] = merge(c.generated, parsedSourceDocument(c.existing), c.given, c.packageBuild);
    // Both sides are parsed and printed the same way, so spacing in the case texts doesn't matter
    // but the order of members does.
    EXPECT_EQ(oneLine(merged.root()), oneLine(parsedSourceDocument(c.expected).root()));
    EXPECT_EQ(change, c.change);
  }
}

TEST(MergeTest, AnUnchangedDocumentIsRewrittenInTheUsualLayout) {
  const std::string existing = "{\"b\":1.50,\"a\":[ ],\"s\":\"\\u00e9\\/\",\"o\":{}}\n";
  auto [merged, change] = merge(generatedSource(), parsedSourceDocument(existing));
  EXPECT_EQ(change, ChangeKind::modifiedSource);
  EXPECT_EQ(renderDocument(merged.root()), "{\n  \"b\": 1.50,\n  \"a\": [],\n  \"s\": \"é/\",\n  \"o\": {}\n}");
}

// Messages count apps and versions from 1, so a bad second app is reported as "app 2". In the last
// case the empty first version object passes, and the error names version 2.
TEST(MergeTest, RefusesShapesItCannotEditAndSaysWhere) {
  // The cases below hold references to these two sources, so both must outlive the array.
  const Source noApp = generatedSource();
  const Source notes2 = generatedSource({importedNotes("2.0")});
  struct Case {
    const char* existing;
    const Source& generated;
    const char* message;
  } cases[] = {
      {"[]", noApp, "The source's top level is not a JSON object."},
      {R"("text")", noApp, "The source's top level is not a JSON object."},
      {"null", notes2, "The source's top level is not a JSON object."},
      {R"({"apps":{}})", notes2, R"(The source's "apps" member is not an array.)"},
      {R"({"apps":"x"})", notes2, R"(The source's "apps" member is not an array.)"},
      {R"({"apps":[{"bundleIdentifier":"a"},{"bundleIdentifier":3}]})", notes2,
       R"(The "bundleIdentifier" of app 2 in the source's "apps" is a number, not a string.)"},
      {R"({"apps":[{"bundleIdentifier":-0}]})", notes2,
       R"(The "bundleIdentifier" of app 1 in the source's "apps" is a number, not a string.)"},
      {R"({"apps":[{"bundleIdentifier":null}]})", notes2,
       R"(The "bundleIdentifier" of app 1 in the source's "apps" is null, not a string.)"},
      {R"({"apps":[{"bundleIdentifier":"com.example.notes","versions":{"version":"2.0"}}]})", notes2,
       R"(The app "com.example.notes" in the source has no "versions" array.)"},
      {R"({"apps":[{"bundleIdentifier":"com.example.notes","versions":[{"version":2.0}]}]})", notes2,
       R"(The "version" of version 1 of the app "com.example.notes" in the source is a number, not a string.)"},
      {R"({"apps":[{"bundleIdentifier":"com.example.notes","version":1}]})", notes2,
       R"(The "version" of the app "com.example.notes" in the source is a number, not a string.)"},
      {R"({"apps":[{"bundleIdentifier":"com.example.notes","versions":[{},{"version":"1","buildVersion":[]}]}]})",
       notes2,
       R"(The "buildVersion" of version 2 of the app "com.example.notes" in the source is an array, not a string.)"},
  };
  // The top level is checked even with no app to merge, as the first two cases show, while faults
  // inside "apps" are tried with an app because only then is the list walked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    try {
      // Built as it stands, not read as a source file: the merge refuses a top level that is no object on its own.
      merge(c.generated, json::parse(c.existing));
      // Reached only when the merge returned without throwing. An exception of another type isn't
      // caught here and fails the whole test.
      ADD_FAILURE() << "merged";
    } catch (const DocumentError& error) {
      // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Both later values, the version 5 and the identifier false, are of kinds the test above expects
// to be refused. They pass here because the walk stops at the first matching version of the first
// matching app.
TEST(MergeTest, MembersAfterTheMatchAreNotRead) {
  // Only what the walk reaches must be well formed.
  const char* existing =
      R"({"apps":[{"bundleIdentifier":"com.example.notes","versions":[{"version":"2.0"},{"version":5}]},)"
      R"({"bundleIdentifier":false}]})";
  auto [merged, change] = merge(generatedSource({importedNotes("2.0")}), parsedSourceDocument(existing));
  EXPECT_EQ(change, ChangeKind::mergedApp);
  // A reference into `merged`, which has to stay alive for the checks below.
  const json::Value& apps = *merged.root().find("apps");
  // The size shows that the matching entry really was refreshed, so the merge did its work and
  // didn't just skip the list.
  EXPECT_EQ(apps[0].find("versions")->elements()[0].find("size")->text(), "500");
  EXPECT_EQ(oneLine(apps[1]), R"({"bundleIdentifier":false})");
}

}  // namespace
}  // namespace feedsmith
