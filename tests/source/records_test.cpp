// The JSON value of each record: null versus absent members, the privacy walk, number forms.
#include "source/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "util/json/writer.h"

namespace feedsmith {
namespace {

// A record's encoding on one line, as the tests read it.
template <typename Record>
std::string encoded(const Record& record) {
  json::Document document;
  // Every layout string but the colon is empty, so the expected texts contain no spaces or line
  // breaks between members. Rendering happens while the document is still alive.
  return json::render(encode(document, record), json::Layout{"", "", ":", ""});
}

// A description that is set, even to empty text, is different from one that is absent; the privacy
// cases below depend on that difference.
Permission withText(std::string name, std::string description) { return {std::move(name), std::move(description)}; }
Permission withoutText(std::string name) { return {std::move(name), std::nullopt}; }

// Both sizes are optional and independent. To set the height alone, pass std::nullopt as the
// width.
Screenshot shot(std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt) {
  Screenshot screenshot;
  screenshot.imageURL = "a";
  screenshot.width = width;
  screenshot.height = height;
  return screenshot;
}

// Sets only the text members that are written for every version. The optional ones stay unset and
// size keeps its default, which is encoded as 0.
AppVersion version(std::string text) {
  AppVersion entry;
  entry.version = std::move(text);
  entry.date = "2024-05-01";
  entry.downloadURL = "u";
  return entry;
}

Source source(std::vector<App> apps = {}) {
  Source record;
  record.name = "S";
  record.apps = std::move(apps);
  return record;
}

// Source and App write an unset optional as null, so their set of members is fixed, while
// AppVersion and Screenshot leave it out. The texts are compared literally, so the order of
// members is checked as well.
TEST(RecordsTest, AbsentOptionalsAreNullInSourceAndAppButLeftOutInVersionAndScreenshot) {
  EXPECT_EQ(encoded(source()),
            R"({"name":"S","identifier":null,"subtitle":null,"description":null,"website":null,"iconURL":null,)"
            R"("headerURL":null,"tintColor":null,"apps":[]})");

  App app;
  app.name = "N";
  app.bundleIdentifier = "com.x";
  app.iconURL = "i";
  app.developerName = "D";
  app.localizedDescription = "L";
  EXPECT_EQ(encoded(app),
            R"({"name":"N","bundleIdentifier":"com.x","developerName":"D","subtitle":null,)"
            R"("localizedDescription":"L","iconURL":"i","tintColor":null,"category":null,"screenshots":[],)"
            R"("versions":[],"appPermissions":{"entitlements":[],"privacy":{}}})");

  EXPECT_EQ(encoded(version("1.0")), R"({"version":"1.0","date":"2024-05-01","downloadURL":"u","size":0})");
  // Setting every optional shows where each one lands between the required members. The empty
  // localizedDescription is still written, because it is set.
  AppVersion full = version("1.0");
  full.buildVersion = "7";
  full.localizedDescription = "";
  // This is 2^53 + 1, which a double can't represent; a size that passed through one would come
  // out as 9007199254740992.
  full.size = 9007199254740993;
  full.sha256 = "ab";
  full.minOSVersion = "15.0";
  EXPECT_EQ(encoded(full),
            R"({"version":"1.0","buildVersion":"7","date":"2024-05-01","localizedDescription":"","downloadURL":"u",)"
            R"("size":9007199254740993,"sha256":"ab","minOSVersion":"15.0"})");

  EXPECT_EQ(encoded(shot()), R"({"imageURL":"a"})");
  EXPECT_EQ(encoded(shot(10)), R"({"imageURL":"a","width":10})");
  EXPECT_EQ(encoded(shot(std::nullopt, 10)), R"({"imageURL":"a","height":10})");
}

// A whole value within the integer range is written without a fraction, which also turns -0.0 into
// "0". 1284.5 keeps its fraction, and 1e300 is whole but too large for an integer, so it keeps a
// floating-point spelling.
TEST(RecordsTest, ScreenshotSizesAreIntegersWhenIntegral) {
  struct Case {
    double value;
    const char* json;
  } cases[] = {
      {1284, "1284"},
      {2778.0, "2778"},
      {0.0, "0"},
      {-0.0, "0"},
      {-3, "-3"},
      {1284.5, "1284.5"},
      {9007199254740992.0, "9007199254740992"},
      // Beyond the integer range a double is all that can carry it.
      {1e300, "1e+300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    json::Document document;
    const json::Value sizes = encode(document, shot(c.value, c.value));
    // text() gives the number as spelled, so "1284" and "1284.0" would differ here although their
    // values are equal.
    EXPECT_EQ(sizes.find("width")->text(), c.json);
    EXPECT_EQ(sizes.find("height")->text(), c.json);
  }
}

// JSON has no spelling for infinity or NaN, so encoding has to throw instead of writing a number.
TEST(RecordsTest, NonFiniteScreenshotSizeFails) {
  for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    json::Document document;
    EXPECT_THROW(encode(document, shot(bad)), DocumentError);
    // The height is tested without a width, so a check made on the width alone would not pass.
    EXPECT_THROW(encode(document, shot(std::nullopt, bad)), DocumentError);
    App app;
    // The bad size sits two levels down, beside a valid width, to show that the error also gets
    // out when a whole source is encoded.
    app.screenshots = {shot(1, bad)};
    EXPECT_THROW(encodedDocument(source({app})), DocumentError);
  }
}

// Entitlements become a plain list of names, with descriptions dropped and repeats kept. Privacy
// entries are applied in order to an object: a description sets its key, an absent one erases it.
// So A=1, B=2, A=3 gives A=3, B=2, with A in its first place, but once A has been erased, setting
// it again puts it after B.
TEST(RecordsTest, PermissionsKeepEntitlementNamesAndTheLastWordOnEachPrivacyKey) {
  struct Case {
    const char* label;
    AppPermissions permissions;
    const char* json;
  } cases[] = {
      {"empty", AppPermissions(), R"({"entitlements":[],"privacy":{}})"},
      {"entitlement names only, in order, duplicates kept",
       {{withText("b", "ignored"), withoutText("a"), withoutText("b")}, {}},
       R"({"entitlements":["b","a","b"],"privacy":{}})"},
      {"a usage without description writes nothing",
       {{}, {withoutText("NSCameraUsageDescription")}},
       R"({"entitlements":[],"privacy":{}})"},
      {"the later description wins and keeps the first position",
       {{}, {withText("A", "1"), withText("B", "2"), withText("A", "3")}},
       R"({"entitlements":[],"privacy":{"A":"3","B":"2"}})"},
      {"a later entry without description removes the earlier one",
       {{}, {withText("A", "1"), withText("B", "2"), withoutText("A")}},
       R"({"entitlements":[],"privacy":{"B":"2"}})"},
      {"set again after a removal",
       {{}, {withText("A", "1"), withoutText("A"), withText("B", "2"), withText("A", "")}},
       R"({"entitlements":[],"privacy":{"B":"2","A":""}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(encoded(c.permissions), c.json);
  }
}

}  // namespace
}  // namespace feedsmith
