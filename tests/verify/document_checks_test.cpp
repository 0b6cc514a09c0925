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
#include "source/document_parser.h"
#include "source/value_checks.h"

namespace feedsmith {
namespace {

// A source as a publisher would write it: every member the records know, no placeholder.
Json cleanSource() {
  return Json::parse(R"({
    "name": "Acme Apps",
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
        {"version": "1.2", "date": "2024-04-01", "downloadURL": "https://acme.example/Notes-1.2.ipa", "size": 0,
         "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}
      ],
      "appPermissions": {"entitlements": ["aps-environment"],
                         "privacy": {"NSCameraUsageDescription": "Scan documents."}}
    }]
  })");
}

void remove(Json& document, const std::string& pointer) {
  Json::json_pointer at(pointer);
  document.at(at.parent_pointer()).erase(at.back());
}

void set(Json& document, const std::string& pointer, Json value) { document[Json::json_pointer(pointer)] = value; }

TEST(VerifyDocument, CleanSourcesHaveNoFinding) {
  const struct {
    const char* name;
    std::function<void(Json&)> change;
  } cases[] = {
      {"as written", [](Json&) {}},
      {"optional members absent",
       [](Json& d) {
         for (const char* key : {"subtitle", "description", "website", "iconURL", "headerURL", "tintColor"})
           d.erase(key);
         for (const char* key : {"subtitle", "tintColor", "category"}) d["apps"][0].erase(key);
         d["apps"][0]["screenshots"][0].erase("width");
       }},
      {"members the records do not know",
       [](Json& d) {
         d["featuredApps"] = Json::array({"com.example.notes"});
         d["apps"][0]["beta"] = true;
         d["apps"][0]["versions"][0]["extra"] = Json::object();
       }},
      {"no apps", [](Json& d) { d["apps"] = Json::array(); }},
      {"a relative address, a short colour, a minimum OS without periods",
       [](Json& d) {
         set(d, "/website", "about");
         set(d, "/apps/0/tintColor", "#abc");
         set(d, "/apps/0/versions/0/minOSVersion", "15");
       }},
      {"a fractional screenshot size", [](Json& d) { set(d, "/apps/0/screenshots/0/width", 1284.5); }},
      {"two builds of one version",
       [](Json& d) {
         Json again = d["apps"][0]["versions"][0];
         again["buildVersion"] = "41";
         d["apps"][0]["versions"].insert(d["apps"][0]["versions"].begin() + 1, again);
       }},
      {"versions on one day", [](Json& d) { set(d, "/apps/0/versions/1/date", "2024-05-01"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = cleanSource();
    c.change(document);
    std::vector<Finding> findings = verifyDocument(document);
    for (const Finding& f : findings) ADD_FAILURE() << f.pointer << ": " << f.message;
  }
}

TEST(VerifyDocument, EachDamageGivesOneFindingAtItsMember) {
  const std::string placeholderImage = std::string(settings::kPlaceholderImageBase) + "/seed/com.example.notes/512/512";
  const std::string placeholderDownload = std::string(settings::kPlaceholderDownloadBase) + "Notes.ipa";
  const Severity E = Severity::error, W = Severity::warning;
  const struct {
    std::function<void(Json&)> change;
    Severity severity;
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
      {[](Json& d) { remove(d, "/apps/0/appPermissions"); }, E, "/apps/0/appPermissions", ""},
      {[](Json& d) { remove(d, "/apps/0/appPermissions/privacy"); }, E, "/apps/0/appPermissions/privacy",
       "The app's permissions have no \"privacy\" member."},
      {[](Json& d) { set(d, "/apps/0/appPermissions/entitlements/0", 5); }, E, "/apps/0/appPermissions/entitlements/0",
       ""},
      {[](Json& d) { set(d, "/apps/0/appPermissions/privacy/NSCameraUsageDescription", true); }, E,
       "/apps/0/appPermissions/privacy/NSCameraUsageDescription", ""},
      {[](Json& d) { set(d, "/apps/0/screenshots/0", "https://acme.example/1.png"); }, E, "/apps/0/screenshots/0", ""},
      {[](Json& d) { remove(d, "/apps/0/screenshots/0/imageURL"); }, E, "/apps/0/screenshots/0/imageURL", ""},
      {[](Json& d) { remove(d, "/apps/0/versions/0/date"); }, E, "/apps/0/versions/0/date", ""},
      {[](Json& d) { set(d, "/apps/0/versions/1", 7); }, E, "/apps/0/versions/1", ""},
      // Values.
      {[](Json& d) { set(d, "/website", "https://acme.example/a b"); }, E, "/website", kInvalidURLMessage},
      {[](Json& d) { set(d, "/apps/0/screenshots/0/imageURL", "%zz"); }, E, "/apps/0/screenshots/0/imageURL",
       kInvalidURLMessage},
      {[](Json& d) { set(d, "/apps/0/versions/0/downloadURL", "ftp://acme.example/Notes.ipa"); }, E,
       "/apps/0/versions/0/downloadURL", "The download URL must be an http or https address."},
      {[](Json& d) { set(d, "/apps/0/versions/0/downloadURL", "Notes-1.3.ipa"); }, E, "/apps/0/versions/0/downloadURL",
       ""},
      {[](Json& d) { set(d, "/apps/0/versions/0/downloadURL", "https:///Notes.ipa"); }, E,
       "/apps/0/versions/0/downloadURL", ""},
      {[](Json& d) { set(d, "/tintColor", "GGGGGG"); }, E, "/tintColor", kInvalidTintColorMessage},
      {[](Json& d) { set(d, "/apps/0/tintColor", "FF00"); }, E, "/apps/0/tintColor", kInvalidTintColorMessage},
      {[](Json& d) { set(d, "/apps/0/versions/0/date", "2024-05-01T13:45:10"); }, E, "/apps/0/versions/0/date",
       kInvalidReleaseDateMessage},
      {[](Json& d) { set(d, "/apps/0/versions/1/date", "01/04/2024"); }, E, "/apps/0/versions/1/date",
       kInvalidReleaseDateMessage},
      {[](Json& d) { set(d, "/apps/0/versions/0/size", -1); }, E, "/apps/0/versions/0/size",
       "Size must be a non-negative integer of at most 64 bits."},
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
      {[](Json& d) { set(d, "/apps/0/screenshots/0/width", 0); }, E, "/apps/0/screenshots/0/width",
       "Screenshot width must be positive."},
      {[](Json& d) { set(d, "/apps/0/screenshots/0/height", -2778); }, E, "/apps/0/screenshots/0/height", ""},
      // Apps and versions listed twice, an app without versions.
      {[](Json& d) { d["apps"].push_back(d["apps"][0]); }, E, "/apps/1/bundleIdentifier",
       "Another app with this bundle identifier comes first, at /apps/0; only the first is ever updated."},
      {[](Json& d) { set(d, "/apps/0/versions", Json::array()); }, E, "/apps/0/versions", "The app lists no versions."},
      {[](Json& d) { d["apps"][0]["versions"].push_back(d["apps"][0]["versions"][1]); }, E,
       "/apps/0/versions/2/version", "This version and build are listed before, at /apps/0/versions/1."},
      // Warnings.
      {[](Json& d) { set(d, "/apps/0/versions/1/date", "2024-05-01T12:00:00Z"); }, W, "/apps/0/versions/1/date",
       "This version is newer than the one listed before it; clients show the first version as the latest."},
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
    SCOPED_TRACE(c.pointer + " in " + document.dump());
    std::vector<Finding> findings = verifyDocument(document);
    ASSERT_EQ(findings.size(), 1u) << (findings.size() > 1 ? findings[1].pointer : "none");
    const Finding& f = findings[0];
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.pointer, c.pointer);
    if (!c.message.empty()) {
      EXPECT_EQ(f.message, c.message);
    }
    // Findings inside an app name it where it has an identifier; those of the source itself do not.
    if (c.pointer.rfind("/apps/", 0) == 0 && c.pointer != "/apps/0" && c.pointer != "/apps/0/bundleIdentifier") {
      EXPECT_EQ(f.bundleIdentifier, std::optional<std::string>("com.example.notes"));
    } else {
      EXPECT_FALSE(f.bundleIdentifier) << *f.bundleIdentifier;
    }
  }
}

TEST(VerifyDocument, PointersEscapeKeysAndFindingsSayWhatWasFound) {
  Json document = cleanSource();
  set(document, "/apps/0/appPermissions/privacy", Json{{"a/b~c", 1}});
  set(document, "/apps/0/tintColor", "GGGGGG");
  std::vector<Finding> findings = verifyDocument(document);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].pointer, "/apps/0/tintColor");
  EXPECT_EQ(findings[0].expected, std::optional<std::string>("3, 6 or 8 hexadecimal digits"));
  EXPECT_EQ(findings[0].found, std::optional<std::string>("GGGGGG"));
  EXPECT_EQ(findings[1].pointer, "/apps/0/appPermissions/privacy/a~1b~0c");
  EXPECT_EQ(findings[1].expected, std::optional<std::string>("a string"));
  EXPECT_EQ(findings[1].found, std::optional<std::string>("an integer"));
}

// A number kept as it was spelled is checked as the number its text spells, and shown with that text.
TEST(VerifyDocument, NumbersKeptAsTheirTextAreCheckedAsTheNumbersTheySpell) {
  const struct {
    std::string pointer;
    const char* text;
    const char* message;  // empty: no finding
    const char* found;
  } cases[] = {
      {"/apps/0/versions/0/size", "-0", "", ""},
      {"/apps/0/versions/0/size", "123456789012345678901234567890",
       "Size must be a non-negative integer of at most 64 bits.", "123456789012345678901234567890"},
      {"/apps/0/versions/0/size", "-18446744073709551616", "Size must be a non-negative integer of at most 64 bits.",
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
    Json document = cleanSource();
    set(document, c.pointer, parseDocument(std::string("{\"n\":") + c.text + "}")["n"]);
    std::vector<Finding> findings = verifyDocument(document);
    if (*c.message == '\0') {
      for (const Finding& f : findings) ADD_FAILURE() << f.pointer << ": " << f.message;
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
  document["apps"].push_back(document["apps"][0]);
  set(document, "/apps/1/versions/0/size", -5);
  remove(document, "/apps/1/versions/1/sha256");
  std::vector<std::string> pointers;
  for (const Finding& f : verifyDocument(document)) pointers.push_back(f.pointer);
  EXPECT_EQ(pointers, (std::vector<std::string>{"/tintColor", "/apps/1/bundleIdentifier", "/apps/1/versions/0/size",
                                                "/apps/1/versions/1/sha256"}));
}

}  // namespace
}  // namespace feedsmith
