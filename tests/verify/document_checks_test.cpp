// The format checks of verify: a clean source has no finding, and each small
// damage to it gives exactly one finding, at the member that is wrong.
#include "verify/document_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include "build_settings.h"
#include "source/value_checks.h"
#include "fixtures/source_text.h"

namespace feedsmith {
namespace {

using testing::parsedSource;

// A source as a publisher would write it: every member the records know, no placeholder.
Json cleanSource() {
  // The tests below edit this document by JSON pointer, so positions matter: /apps/0/versions/0 is
  // 1.3 and /apps/0/versions/1 is 1.2, newest first. It also holds several accepted spellings at
  // once: null for an optional member, a tint with and without "#", a date with a zone offset and
  // a plain day, a version with and without a build. If it gave a finding of its own, the cases
  // that expect exactly one would fail too.
  return Json::parse(R"({
    "name": "Acme Apps",
    "identifier": "com.acme.apps",
    "subtitle": "Tools for note takers",
    "description": null,
    "website": "https://acme.example",
    "iconURL": "https://acme.example/icon.png",
    "headerURL": null,
    "tintColor": "#5B3CC4",
    "apps": [{
      "name": "Notes",
      "bundleIdentifier": "com.example.notes",
      "developerName": "Acme",
      "subtitle": null,
      "localizedDescription": "Notes that sync.",
      "iconURL": "https://acme.example/notes.png",
      "tintColor": "007AFF",
      "category": "utilities",
      "screenshots": [{"imageURL": "https://acme.example/1.png", "width": 1284, "height": 2778}],
      "versions": [
        {"version": "1.3", "buildVersion": "42", "date": "2024-05-01T13:45:10+02:00",
         "localizedDescription": "Faster sync.", "downloadURL": "https://acme.example/Notes-1.3.ipa",
         "size": 1024, "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
         "minOSVersion": "15.0.0"},
        {"version": "1.2", "date": "2024-04-01", "downloadURL": "https://acme.example/Notes-1.2.ipa", "size": 1,
         "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}
      ],
      "appPermissions": {"entitlements": ["aps-environment"],
                         "privacy": {"NSCameraUsageDescription": "Scan documents."}}
    }]
  })");
}

// Takes a member out of the object that holds it. For "/apps/0/versions/0/date" the parent is
// "/apps/0/versions/0" and the erased key is "date". A parent that does not exist makes at()
// throw, but a misspelled last key erases nothing and leaves the document as it was. The parent
// has to be an object, since erasing by key throws on an array.
void remove(Json& document, const std::string& pointer) {
  Json::json_pointer at(pointer);
  document.at(at.parent_pointer()).erase(at.back());
}

// Writes through operator[], which creates what is not there yet:
// "/apps/0/versions/0/maxOSVersion" is added to a version that has no such member. A mistyped
// pointer therefore adds a stray member instead of failing, and the case then reports whatever
// that document yields.
void set(Json& document, const std::string& pointer, Json value) { document[Json::json_pointer(pointer)] = value; }

// Each case edits its own copy of the clean source and must still give no finding. Together the
// cases mark the tolerant side of the rules; several have a near twin in the next test that does
// give one, so a rule made stricter shows up here.
TEST(VerifyDocument, CleanSourcesHaveNoFinding) {
  const struct {
    const char* name;
    // Edits the document in place; a case may combine several edits, as long as the result as a
    // whole is clean.
    std::function<void(Json&)> change;
  } cases[] = {
      {"as written", [](Json&) {}},
      {"optional members absent",
       [](Json& d) {
         // "identifier" is left out of this list on purpose of the rule: a source without it gets
         // a warning, which the next test expects. "description" and "headerURL" are null in the
         // clean source, so this case shows that absent is accepted as well as null.
         for (const char* key : {"subtitle", "description", "website", "iconURL", "headerURL", "tintColor"})
           d.erase(key);
         // "appPermissions" stays, because an app without it is warned about, and so does
         // "developerName", which must be a string that is not empty.
         for (const char* key : {"subtitle", "tintColor", "category"}) d["apps"][0].erase(key);
         // The height stays behind without its width: neither size needs the other.
         d["apps"][0]["screenshots"][0].erase("width");
       }},
      {"members nobody documents",
       [](Json& d) {
         // Unknown members are tried at three levels, the app, a version and the source itself,
         // with a different type of value at each; neither the name nor the type may cause a
         // finding.
         d["apps"][0]["beta"] = true;
         d["apps"][0]["versions"][0]["extra"] = Json::object();
         d["sourceURL"] = "anything";
       }},
      {"no apps", [](Json& d) { d["apps"] = Json::array(); }},
      {"a minimum OS without periods", [](Json& d) { set(d, "/apps/0/versions/0/minOSVersion", "15"); }},
      // The shapes real sources use.
      {"no screenshots", [](Json& d) { d["apps"][0].erase("screenshots"); }},
      {"screenshots as addresses, mixed with objects",
       [](Json& d) {
         set(d, "/apps/0/screenshots", Json::array({"https://acme.example/2.png", d["apps"][0]["screenshots"][0]}));
       }},
      {"screenshots per device",
       [](Json& d) {
         set(d, "/apps/0/screenshots",
             Json{{"iphone", Json::array({"https://acme.example/2.png"})},
                  {"ipad", Json::array({Json{{"imageURL", "https://acme.example/3.png"}}})}});
       }},
      {"screenshots for the iPad only",
       [](Json& d) {
         set(d, "/apps/0/screenshots", Json{{"ipad", Json::array()}});
       }},
      {"fractional seconds and unpadded days",
       [](Json& d) {
         set(d, "/apps/0/versions/0/date", "2024-05-01T13:27:15.000Z");
         set(d, "/apps/0/versions/1/date", "2024-4-1");
       }},
      {"permissions as {}", [](Json& d) { set(d, "/apps/0/appPermissions", Json::object()); }},
      {"an upper-case address scheme", [](Json& d) { set(d, "/website", "HTTPS://acme.example"); }},
      {"the release on the app too, agreeing with the newest version",
       [](Json& d) {
         // The app's own members repeat those of versions[0], the newest version: "1.3", its date,
         // its address and 1024 bytes. The date is called "versionDate" on the app and "date" in a
         // version. With "1.2" here instead, the two would disagree and the app would get a
         // warning.
         Json& app = d["apps"][0];
         app["version"] = "1.3";
         app["versionDate"] = app["versions"][0]["date"];
         app["downloadURL"] = app["versions"][0]["downloadURL"];
         app["size"] = 1024;
       }},
      {"a minimum below the maximum OS", [](Json& d) { set(d, "/apps/0/versions/0/maxOSVersion", "15.10"); }},
      {"versions newest first by number, not by text",
       [](Json& d) {
         set(d, "/apps/0/versions/0/version", "1.10");
         set(d, "/apps/0/versions/1/version", "1.9");
       }},
      {"a pre-release after its release", [](Json& d) { set(d, "/apps/0/versions/1/version", "1.3b1"); }},
      {"featured apps and news that name listed apps, and a known category",
       [](Json& d) {
         // The identifier has to match the bundleIdentifier of an app in "apps";
         // "com.example.other" in the same place gives a warning at /featuredApps/0.
         d["featuredApps"] = Json::array({"com.example.notes"});
         // The first entry carries the optional members too, with an appID that names the listed
         // app. The second has just identifier, title, caption and date, which is enough for a
         // clean entry. Both date forms, a plain day and a UTC time, are accepted.
         d["news"] = Json::parse(R"([{"identifier": "n1", "title": "Hello", "caption": "News.", "date": "2024-05-01",
                                      "tintColor": "#5B3CC4", "imageURL": "https://acme.example/n.png",
                                      "url": "https://acme.example/n", "notify": true, "appID": "com.example.notes"},
                                     {"identifier": "n2", "title": "Again", "caption": "More.",
                                      "date": "2024-05-02T10:00:00Z"}])");
       }},
      {"a fractional screenshot size", [](Json& d) { set(d, "/apps/0/screenshots/0/width", 1284.5); }},
      {"two builds of one version",
       [](Json& d) {
         // A copy, not a reference, so that changing its build leaves the first version at build
         // 42.
         Json again = d["apps"][0]["versions"][0];
         // The build tells the two entries apart, and 41 is below 42, so newest first still holds.
         // The same build would be a version listed twice, and a higher one, such as 43 after 42,
         // is warned about as newer than the entry before it.
         again["buildVersion"] = "41";
         // Goes in at index 1, which gives 1.3 (42), 1.3 (41), 1.2. Appended at the end it would
         // stand after 1.2 and be newer than the entry before it.
         d["apps"][0]["versions"].insert(d["apps"][0]["versions"].begin() + 1, again);
       }},
      {"versions on one day", [](Json& d) { set(d, "/apps/0/versions/1/date", "2024-05-01"); }},
      {"an older version with a later date: dates decide nothing",
       [](Json& d) { set(d, "/apps/0/versions/1/date", "2025-01-01"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no edit carries over into the next one.
    Json document = cleanSource();
    c.change(document);
    // The source document made here is a temporary that ends with this statement, while the
    // findings are read after it; they must not depend on it.
    std::vector<Finding> findings = verifyDocument(testing::asSourceDocument(document).root());
    // Every unexpected finding becomes a failure of its own that names the member and the
    // sentence, which says more than a count would. The failure is not fatal, so the remaining
    // cases still run.
    for (const Finding& f : findings) ADD_FAILURE() << f.pointer << ": " << f.message;
  }
}

// Each case makes one edit or a small group of edits to the clean source and expects a single
// finding. That also checks that one fault does not set off follow-up findings: a version listed
// twice is reported as a repeat and not as out of order as well.
TEST(VerifyDocument, EachDamageGivesOneFindingAtItsMember) {
  // Both placeholder addresses are built from the base addresses in the build settings, so the
  // cases still match when those settings change. The lambdas that use them capture them by
  // reference, which holds because the table is used up within this test.
  const std::string placeholderImage = std::string(settings::kPlaceholderImageBase) + "/seed/com.example.notes/512/512";
  const std::string placeholderDownload = std::string(settings::kPlaceholderDownloadBase) + "Notes.ipa";
  const Severity E = Severity::error, W = Severity::warning;
  const struct {
    std::function<void(Json&)> change;
    Severity severity;
    // For an absent member this is the place where it would stand, such as /name after the name is
    // removed. The empty pointer is the source as a whole.
    std::string pointer;
    std::string message;  // checked when not empty
  } cases[] = {
      // The top level and the members the records always carry.
      {[](Json& d) { d = Json::array(); }, E, "", "The source is an array, not a JSON object."},
      {[](Json& d) { remove(d, "/name"); }, E, "/name", "The source has no \"name\" member."},
      {[](Json& d) { set(d, "/name", nullptr); }, E, "/name", "The \"name\" member is null, not a string."},
      {[](Json& d) { remove(d, "/apps"); }, E, "/apps", ""},
      {[](Json& d) { set(d, "/apps", Json::object()); }, E, "/apps", "The \"apps\" member is an object, not an array."},
      {[](Json& d) { set(d, "/subtitle", 5); }, E, "/subtitle", "The \"subtitle\" member is an integer, not a string."},
      {[](Json& d) { set(d, "/apps/0", "Notes"); }, E, "/apps/0", "The app entry is a string, not an object."},
      {[](Json& d) { remove(d, "/apps/0/bundleIdentifier"); }, E, "/apps/0/bundleIdentifier",
       "The app has no \"bundleIdentifier\" member."},
      {[](Json& d) { set(d, "/apps/0/developerName", nullptr); }, E, "/apps/0/developerName", ""},
      {[](Json& d) { set(d, "/apps/0/appPermissions", Json::array()); }, E, "/apps/0/appPermissions", ""},
      {[](Json& d) { set(d, "/apps/0/appPermissions/privacy", "none"); }, E, "/apps/0/appPermissions/privacy",
       "The \"privacy\" member is a string, not an object."},
      {[](Json& d) { set(d, "/apps/0/appPermissions/entitlements/0", 5); }, E, "/apps/0/appPermissions/entitlements/0",
       ""},
      {[](Json& d) { set(d, "/apps/0/appPermissions/privacy/NSCameraUsageDescription", true); }, E,
       "/apps/0/appPermissions/privacy/NSCameraUsageDescription", ""},
      {[](Json& d) { set(d, "/apps/0/screenshots/0", 5); }, E, "/apps/0/screenshots/0",
       "The screenshot is an integer, not an address or an object."},
      {[](Json& d) {
         set(d, "/apps/0/screenshots", Json{{"ipad", "https://acme.example/1.png"}});
       },
       E, "/apps/0/screenshots/ipad", ""},
      {[](Json& d) {
         set(d, "/apps/0/screenshots", Json{{"iphone", Json::array({"shots/1.png"})}});
       },
       E, "/apps/0/screenshots/iphone/0", ""},
      {[](Json& d) { remove(d, "/apps/0/screenshots/0/imageURL"); }, E, "/apps/0/screenshots/0/imageURL", ""},
      {[](Json& d) { remove(d, "/apps/0/versions/0/date"); }, E, "/apps/0/versions/0/date", ""},
      {[](Json& d) { set(d, "/apps/0/versions/1", 7); }, E, "/apps/0/versions/1", ""},
      // Values.
      {[](Json& d) { set(d, "/website", "https://acme.example/a b"); }, E, "/website",
       "The address is not an absolute http or https address, such as https://acme.example; clients cannot resolve "
       "it."},
      {[](Json& d) { set(d, "/website", "acme.example"); }, E, "/website", ""},
      {[](Json& d) { set(d, "/apps/0/screenshots/0/imageURL", "%zz"); }, E, "/apps/0/screenshots/0/imageURL", ""},
      {[](Json& d) { set(d, "/apps/0/iconURL", ""); }, E, "/apps/0/iconURL", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/downloadURL", "ftp://acme.example/Notes.ipa"); }, E,
       "/apps/0/versions/0/downloadURL", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/downloadURL", "Notes-1.3.ipa"); }, E, "/apps/0/versions/0/downloadURL",
       ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/downloadURL", "https:///Notes.ipa"); }, E,
       "/apps/0/versions/0/downloadURL", ""},
      {[](Json& d) { set(d, "/tintColor", "GGGGGG"); }, E, "/tintColor", kInvalidTintColorMessage},
      {[](Json& d) { set(d, "/apps/0/tintColor", "FF00"); }, E, "/apps/0/tintColor", kInvalidTintColorMessage},
      {[](Json& d) { set(d, "/apps/0/tintColor", "'#ff0000'"); }, E, "/apps/0/tintColor", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/date", "2024-05-01T13:45:10+25:00"); }, E, "/apps/0/versions/0/date",
       kInvalidReleaseDateMessage},
      {[](Json& d) { set(d, "/apps/0/versions/1/date", "01/04/2024"); }, E, "/apps/0/versions/1/date",
       kInvalidReleaseDateMessage},
      {[](Json& d) { set(d, "/apps/0/versions/0/size", -1); }, E, "/apps/0/versions/0/size",
       "Size must be a positive integer of at most 64 bits."},
      {[](Json& d) { set(d, "/apps/0/versions/0/size", 0); }, E, "/apps/0/versions/0/size", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/size", 18446744073709551615u); }, E, "/apps/0/versions/0/size", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/size", 1024.0); }, E, "/apps/0/versions/0/size",
       "The \"size\" member is a floating-point number, not an integer."},
      {[](Json& d) { set(d, "/apps/0/versions/0/size", "1024"); }, E, "/apps/0/versions/0/size", ""},
      {[](Json& d) {
         set(d, "/apps/0/versions/0/sha256", "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
       },
       E, "/apps/0/versions/0/sha256", "SHA-256 must be 64 lower-case hexadecimal digits."},
      {[](Json& d) { set(d, "/apps/0/versions/0/sha256", "9f86d081"); }, E, "/apps/0/versions/0/sha256", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/minOSVersion", "15.x"); }, E, "/apps/0/versions/0/minOSVersion",
       "Minimum OS version must be numbers joined by periods."},
      {[](Json& d) { set(d, "/apps/0/versions/0/minOSVersion", "15..0"); }, E, "/apps/0/versions/0/minOSVersion", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/minOSVersion", "15."); }, E, "/apps/0/versions/0/minOSVersion", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/maxOSVersion", "16.x"); }, E, "/apps/0/versions/0/maxOSVersion",
       "Maximum OS version must be numbers joined by periods."},
      {[](Json& d) { set(d, "/apps/0/versions/0/maxOSVersion", "14.9"); }, E, "/apps/0/versions/0/maxOSVersion",
       "The minimum OS version is above the maximum, 14.9; no device can install this version."},
      // Empty texts clients cannot show or install.
      {[](Json& d) { set(d, "/apps/0/name", ""); }, E, "/apps/0/name",
       "The \"name\" member is empty; clients show nothing or refuse the entry."},
      {[](Json& d) { set(d, "/apps/0/bundleIdentifier", ""); }, E, "/apps/0/bundleIdentifier", ""},
      {[](Json& d) { set(d, "/apps/0/developerName", ""); }, E, "/apps/0/developerName", ""},
      {[](Json& d) { set(d, "/apps/0/versions/1/version", ""); }, E, "/apps/0/versions/1/version", ""},
      // News.
      {[](Json& d) { d["news"] = Json::parse(R"([{"title": "T", "caption": "C", "date": "2024-05-01"}])"); }, E,
       "/news/0/identifier", "The news entry has no \"identifier\" member."},
      {[](Json& d) {
         // Here the identifier is present but empty. It has to give one finding at the same place
         // as an absent one, not one for the text and another for the member.
         d["news"] = Json::parse(R"([{"identifier": "", "title": "T", "caption": "C", "date": "2024-05-01"}])");
       },
       E, "/news/0/identifier", ""},
      {[](Json& d) {
         // The entries differ in title, caption and date, so the shared "n" is the one thing that
         // makes them clash. The finding belongs to the later entry, /news/1, and its sentence
         // points back to /news/0.
         d["news"] = Json::parse(R"([{"identifier": "n", "title": "T", "caption": "C", "date": "2024-05-01"},
                                     {"identifier": "n", "title": "U", "caption": "D", "date": "2024-05-02"}])");
       },
       E, "/news/1/identifier",
       "Another news entry with this identifier comes first, at /news/0; clients show only one of them."},
      {[](Json& d) { d["news"] = Json::parse(R"([{"identifier": "n", "caption": "C", "date": "2024-05-01"}])"); }, E,
       "/news/0/title", ""},
      {[](Json& d) { d["news"] = Json::parse(R"([{"identifier": "n", "title": "T", "caption": "C"}])"); }, E,
       "/news/0/date", ""},
      {[](Json& d) {
         d["news"] = Json::parse(R"([{"identifier": "n", "title": "T", "caption": "C", "date": "soon"}])");
       },
       E, "/news/0/date", ""},
      {[](Json& d) {
         // A relative address is refused in news as it is for a download: it has no scheme or
         // host.
         d["news"] = Json::parse(R"([{"identifier": "n", "title": "T", "caption": "C", "date": "2024-05-01",
                                      "url": "news/1"}])");
       },
       E, "/news/0/url", ""},
      {[](Json& d) {
         d["news"] = Json::parse(R"([{"identifier": "n", "title": "T", "caption": "C", "date": "2024-05-01",
                                      "tintColor": "red"}])");
       },
       E, "/news/0/tintColor", ""},
      // The older shape: once per app, at the app.
      {[](Json& d) {
         // The four release members move from the version list onto the app, all with valid
         // values, so that the shape itself is the one thing to report. Erasing "versions" without
         // adding them is another case: the app then lists no versions, which is an error and not
         // a warning.
         Json& app = d["apps"][0];
         app.erase("versions");
         app["version"] = "1.3";
         app["versionDate"] = "2024-05-01";
         app["downloadURL"] = "https://acme.example/Notes.ipa";
         app["size"] = 1024;
       },
       W, "/apps/0", ""},
      {[](Json& d) { set(d, "/apps/0/screenshots/0/width", 0); }, E, "/apps/0/screenshots/0/width",
       "Screenshot width must be positive."},
      {[](Json& d) { set(d, "/apps/0/screenshots/0/height", -2778); }, E, "/apps/0/screenshots/0/height", ""},
      // Apps and versions listed twice, an app without versions.
      {[](Json& d) { d["apps"].push_back(d["apps"][0]); }, E, "/apps/1/bundleIdentifier",
       "Another app with this bundle identifier comes first, at /apps/0; only the first is ever updated."},
      {[](Json& d) { set(d, "/apps/0/versions", Json::array()); }, E, "/apps/0/versions", "The app lists no versions."},
      {[](Json& d) { d["apps"][0].erase("versions"); }, E, "/apps/0/versions", "The app lists no versions."},
      {[](Json& d) {
         // The copy goes right behind its original, giving 1.3 (42), 1.3 (42), 1.2, and the
         // finding is at the second of the pair. The next case repeats 1.2, which has no
         // buildVersion: two entries without a build count as the same build when their versions
         // are equal.
         Json& versions = d["apps"][0]["versions"];
         versions.insert(versions.begin() + 1, versions[0]);
       },
       E, "/apps/0/versions/1/version", "This version and build are listed before, at /apps/0/versions/0."},
      {[](Json& d) { d["apps"][0]["versions"].push_back(d["apps"][0]["versions"][1]); }, E,
       "/apps/0/versions/2/version", "This version and build are listed before, at /apps/0/versions/1."},
      // Warnings.
      {[](Json& d) { set(d, "/apps/0/versions/1/version", "1.10"); }, W, "/apps/0/versions/1/version",
       "This version is newer than the one listed before it, at /apps/0/versions/0; clients show the first version as "
       "the latest."},
      {[](Json& d) { set(d, "/apps/0/versions/1/version", "v1.3.1"); }, W, "/apps/0/versions/1/version", ""},
      {[](Json& d) {
         set(d, "/apps/0/versions/1/version", "1.3");
         set(d, "/apps/0/versions/1/buildVersion", "43");
       },
       W, "/apps/0/versions/1/version", ""},
      {[](Json& d) { d.erase("identifier"); }, W, "/identifier", ""},
      {[](Json& d) { set(d, "/website", "http://acme.example"); }, W, "/website", std::string(kPlainHttpReason)},
      {[](Json& d) { set(d, "/apps/0/versions/0/downloadURL", "http://acme.example/Notes.ipa"); }, W,
       "/apps/0/versions/0/downloadURL", ""},
      {[](Json& d) { set(d, "/apps/0/category", "Entertainment"); }, W, "/apps/0/category", ""},
      {[](Json& d) { d["featuredApps"] = Json::array({"com.example.other"}); }, W, "/featuredApps/0", ""},
      {[](Json& d) {
         // An appID that names no listed app makes just the link useless, so it is a warning at
         // that member; the rest of the entry is valid.
         d["news"] = Json::parse(R"([{"identifier": "n", "title": "T", "caption": "C", "date": "2024-05-01",
                                      "appID": "com.example.other"}])");
       },
       W, "/news/0/appID", ""},
      {[](Json& d) { set(d, "/apps/0/localizedDescription", ""); }, W, "/apps/0/localizedDescription",
       "The app's description is empty."},
      {[](Json& d) { set(d, "/apps/0/tintColor", "#abc"); }, W, "/apps/0/tintColor", std::string(kShortTintReason)},
      {[](Json& d) { set(d, "/tintColor", "FF5B3CC4"); }, W, "/tintColor", ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/date", "2024-05-01T13:45:10"); }, W, "/apps/0/versions/0/date",
       std::string(kZonelessDateReason)},
      {[](Json& d) { d["apps"][0].erase("appPermissions"); }, W, "/apps/0/appPermissions", ""},
      {[](Json& d) { d["apps"][0]["version"] = "1.2"; }, W, "/apps/0/version",
       "The app's own \"version\" differs from its newest version's; older clients offer another release than newer "
       "ones."},
      {[](Json& d) { remove(d, "/apps/0/versions/0/sha256"); }, W, "/apps/0/versions/0/sha256",
       "The version has no SHA-256 digest, so clients cannot check the download."},
      {[](Json& d) { set(d, "/apps/0/versions/1/sha256", nullptr); }, W, "/apps/0/versions/1/sha256", ""},
      {[&](Json& d) { set(d, "/apps/0/versions/0/downloadURL", placeholderDownload); }, W,
       "/apps/0/versions/0/downloadURL", ""},
      {[&](Json& d) { set(d, "/apps/0/iconURL", placeholderImage); }, W, "/apps/0/iconURL", ""},
      {[&](Json& d) { set(d, "/apps/0/screenshots/0/imageURL", placeholderImage); }, W,
       "/apps/0/screenshots/0/imageURL", ""},
      {[](Json& d) { set(d, "/apps/0/developerName", "Unknown Developer"); }, W, "/apps/0/developerName", ""},
      {[](Json& d) { set(d, "/apps/0/localizedDescription", "My amazing app description."); }, W,
       "/apps/0/localizedDescription", ""},
  };
  for (const auto& c : cases) {
    Json document = cleanSource();
    c.change(document);
    // These cases have no names, so the trace gives the expected pointer and the whole document.
    // It comes after the change, so the dump shows the damage.
    SCOPED_TRACE(c.pointer + " in " + document.dump());
    std::vector<Finding> findings = verifyDocument(testing::asSourceDocument(document).root());
    // Fatal, because findings[0] is read next and may not exist. The message shows the second
    // finding's pointer when there are too many and "none" when there are too few; cases after a
    // failure here do not run.
    ASSERT_EQ(findings.size(), 1u) << (findings.size() > 1 ? findings[1].pointer : "none");
    const Finding& f = findings[0];
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.pointer, c.pointer);
    // Cases with an empty message leave the wording open: for them the severity, the pointer and
    // the identifier are compared.
    if (!c.message.empty()) {
      EXPECT_EQ(f.message, c.message);
    }
    // Findings inside an app name it where it has an identifier; those of the source itself do not.
    const std::size_t index = c.pointer.rfind("/apps/", 0) == 0 ? std::stoul(c.pointer.substr(6)) : 0;
    // For "/apps/1/bundleIdentifier" the text after the first six characters is
    // "1/bundleIdentifier", and stoul stops at the slash, giving 1. The slash after "apps" in the
    // test matters: the pointer "/apps" belongs to the source itself, and in those cases "apps" is
    // absent or not an array, so it must not be indexed.
    const Json* app = c.pointer.rfind("/apps/", 0) == 0 ? &document["apps"][index] : nullptr;
    // is_object() comes first because value() throws on anything else, and one case replaces the
    // app by the string "Notes". The default "" treats an app whose identifier was removed like
    // one whose identifier is empty: neither can be named.
    if (app != nullptr && app->is_object() && app->value("bundleIdentifier", "") != "") {
      EXPECT_EQ(f.bundleIdentifier, std::optional<std::string>("com.example.notes"));
    } else {
      // The optional is read just when the expectation fails, which is when it holds a value.
      EXPECT_FALSE(f.bundleIdentifier) << *f.bundleIdentifier;
    }
  }
}

TEST(VerifyDocument, PointersEscapeKeysAndFindingsSayWhatWasFound) {
  Json document = cleanSource();
  set(document, "/apps/0/appPermissions/privacy", Json{{"a/b~c", 1}});
  set(document, "/apps/0/tintColor", "GGGGGG");
  // The tint was damaged last but is reported first: the findings follow the order of the checks,
  // not the order of the edits. Replacing the whole "privacy" object leaves the odd key as its one
  // member.
  std::vector<Finding> findings = verifyDocument(testing::asSourceDocument(document).root());
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].pointer, "/apps/0/tintColor");
  EXPECT_EQ(findings[0].expected, std::optional<std::string>("6 hexadecimal digits"));
  // A value of the right type but the wrong form is shown as it is. A value of the wrong type is
  // named by its kind instead, as with "an integer" below.
  EXPECT_EQ(findings[0].found, std::optional<std::string>("GGGGGG"));
  // In a JSON pointer "~" is written "~0" and "/" is written "~1", so the key a/b~c becomes
  // a~1b~0c. Unescaped, the slash would read as one more level.
  EXPECT_EQ(findings[1].pointer, "/apps/0/appPermissions/privacy/a~1b~0c");
  EXPECT_EQ(findings[1].expected, std::optional<std::string>("a string"));
  EXPECT_EQ(findings[1].found, std::optional<std::string>("an integer"));
}

// A number kept as it was spelled is checked as the number its text spells, and shown with that text.
TEST(VerifyDocument, NumbersKeptAsTheirTextAreCheckedAsTheNumbersTheySpell) {
  // The same text can pass for one member and fail for another. A size must be an integer that
  // fits 64 bits, so 1e3 is the wrong kind and the 30-digit number is too large. A screenshot's
  // sides need just be positive: 1e2 counts as 100 and the 30-digit height passes. "1E-400" is too
  // small for a double and is expected to fail as not positive, like "-0".
  const struct {
    std::string pointer;
    const char* text;
    const char* message;  // empty: no finding
    // The number's own text when its value is refused, such as "-0", but the name of its kind when
    // the type is wrong, as for 1e3.
    const char* found;
  } cases[] = {
      {"/apps/0/versions/0/size", "-0", "Size must be a positive integer of at most 64 bits.", "-0"},  // 0 bytes
      {"/apps/0/versions/0/size", "123456789012345678901234567890",
       "Size must be a positive integer of at most 64 bits.", "123456789012345678901234567890"},
      {"/apps/0/versions/0/size", "-18446744073709551616", "Size must be a positive integer of at most 64 bits.",
       "-18446744073709551616"},
      {"/apps/0/versions/0/size", "1e3", "The \"size\" member is a floating-point number, not an integer.",
       "a floating-point number"},
      {"/apps/0/screenshots/0/width", "1e2", "", ""},
      {"/apps/0/screenshots/0/width", "1284.50", "", ""},
      {"/apps/0/screenshots/0/height", "123456789012345678901234567890", "", ""},
      {"/apps/0/screenshots/0/height", "-0", "Screenshot height must be positive.", "-0"},
      {"/apps/0/screenshots/0/width", "1E-400", "Screenshot width must be positive.", "1E-400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer + " = " + c.text);
    // The number is read from a small JSON text, such as {"n":1e3}, and then moved into the clean
    // source. Written as a C++ number it would lose its spelling: the integer -0 is plain 0.
    Json document = cleanSource();
    set(document, c.pointer, parsedSource(std::string("{\"n\":") + c.text + "}")["n"]);
    std::vector<Finding> findings = verifyDocument(testing::asSourceDocument(document).root());
    if (*c.message == '\0') {
      for (const Finding& f : findings) ADD_FAILURE() << f.pointer << ": " << f.message;
      // Skips the checks below, which need a finding to look at.
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].pointer, c.pointer);
    EXPECT_EQ(findings[0].message, c.message);
    EXPECT_EQ(findings[0].found, std::optional<std::string>(c.found));
  }
}

TEST(VerifyDocument, EveryProblemIsReportedNotOnlyTheFirst) {
  Json document = cleanSource();
  set(document, "/tintColor", "GGGGGG");
  // The copy is taken before the edits that follow, so those damage /apps/1 and leave the first
  // app clean. The copy also repeats the bundle identifier, which is the second of the four
  // problems expected.
  document["apps"].push_back(document["apps"][0]);
  set(document, "/apps/1/versions/0/size", -5);
  remove(document, "/apps/1/versions/1/sha256");
  std::vector<std::string> pointers;
  for (const Finding& f : verifyDocument(testing::asSourceDocument(document).root())) pointers.push_back(f.pointer);
  // The order is part of the check: the source's own members come first, then the app's
  // identifier, then its versions in turn. Being a repeat does not keep the second app from being
  // checked inside, and the warning for the digest is not held back by the errors before it.
  EXPECT_EQ(pointers, (std::vector<std::string>{"/tintColor", "/apps/1/bundleIdentifier", "/apps/1/versions/0/size",
                                                "/apps/1/versions/1/sha256"}));
}

// An app of the older shape is one warning at the app, and its own release members are checked as a
// version entry's are: required, and of the same values.
TEST(VerifyDocument, TheOlderShapesReleaseIsCheckedLikeAVersion) {
  const struct {
    const char* name;
    // Merged into an app that has lost its versions. None of these has a "sha256", and no case
    // expects a finding for that.
    Json release;
    std::vector<std::string> pointers;  // after the warning at /apps/0
  } cases[] = {
      {"complete",
       Json::parse(R"({"version": "1.3", "versionDate": "2024-05-01",
                                  "downloadURL": "https://acme.example/N.ipa", "size": 9})"),
       {}},
      {"an empty date and a size of 0",
       Json::parse(R"({"version": "1.3", "versionDate": "",
                                                        "downloadURL": "https://acme.example/N.ipa", "size": 0})"),
       {"/apps/0/versionDate", "/apps/0/size"}},
      {"garbage and a relative address",
       Json::parse(R"({"version": "", "versionDate": "last week",
                                                         "downloadURL": "N.ipa", "size": 9})"),
       {"/apps/0/version", "/apps/0/versionDate", "/apps/0/downloadURL"}},
      {"members missing",
       Json::parse(R"({"version": "1.3"})"),
       {"/apps/0/versionDate", "/apps/0/downloadURL", "/apps/0/size"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = cleanSource();
    // The list has to go first: with versions still present, the members added below would be
    // compared with the newest version instead of standing in for it.
    document["apps"][0].erase("versions");
    // update() adds these members and keeps the app's others, so its name, identifier and
    // permissions stay valid and add no findings.
    document["apps"][0].update(c.release);
    std::vector<Finding> findings = verifyDocument(testing::asSourceDocument(document).root());
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0].pointer, "/apps/0");
    // The one version member in the last case is enough for this shape, even though the other
    // three are absent.
    EXPECT_EQ(findings[0].code, "older-shape");
    EXPECT_EQ(findings[0].severity, Severity::warning);
    std::vector<std::string> pointers;
    // Starts at 1 because the warning for the shape was checked above. What remains are errors in
    // the release, at the app's own member names: a bad date is at /apps/0/versionDate, not at a
    // "date" inside a version.
    for (std::size_t i = 1; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].severity, Severity::error) << findings[i].message;
      pointers.push_back(findings[i].pointer);
    }
    EXPECT_EQ(pointers, c.pointers);
  }
}

}  // namespace
}  // namespace feedsmith
