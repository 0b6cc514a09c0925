// Editing a listed app in place: which app is found, where members land, and
// the shapes that cannot be edited.
#include "source/app_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/source_text.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/parser.h"

namespace feedsmith {
namespace {

using testing::oneLine;
using testing::parsedSourceDocument;

TEST(AppEditTest, EditsTheFirstMatchingAppInPlace) {
  const struct {
    const char* label;
    const char* document;
    const char* identifier;
    const char* members;
    const char* expected;
    const char* name;
  } cases[] = {
      {"given members replace in place, others are appended",
       R"({"apps":[{"name":"A","bundleIdentifier":"com.a","subtitle":null,"x":1}]})", "com.a",
       R"({"subtitle":"New","category":"games"})",
       R"({"apps":[{"name":"A","bundleIdentifier":"com.a","subtitle":"New","x":1,"category":"games"}]})", "A"},
      {"the first of two apps with the identifier; non-objects are skipped",
       R"({"apps":[3,{"bundleIdentifier":"com.a","name":"First"},{"bundleIdentifier":"com.a","name":"Second"}]})",
       "com.a", R"({"name":"Renamed"})",
       R"({"apps":[3,{"bundleIdentifier":"com.a","name":"Renamed"},{"bundleIdentifier":"com.a","name":"Second"}]})",
       "Renamed"},
      {"no members: the app is only found", R"({"apps":[{"bundleIdentifier":"com.a","name":"A"}]})", "com.a", "{}",
       R"({"apps":[{"bundleIdentifier":"com.a","name":"A"}]})", "A"},
      {"an app without a name is named by its identifier", R"({"apps":[{"bundleIdentifier":"com.a","name":7}]})",
       "com.a", R"({"iconURL":"i.png"})", R"({"apps":[{"bundleIdentifier":"com.a","name":7,"iconURL":"i.png"}]})",
       "com.a"},
      {"a missing identifier reads as the empty one", R"({"apps":[{"name":"A"},{"name":"B","bundleIdentifier":""}]})",
       "", R"({"category":"c"})", R"({"apps":[{"name":"A","category":"c"},{"name":"B","bundleIdentifier":""}]})", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    json::Document document = parsedSourceDocument(c.document);
    EXPECT_EQ(editListedApp(document, c.identifier, parsedSourceDocument(c.members).root()), c.name);
    EXPECT_EQ(oneLine(document.root()), oneLine(parsedSourceDocument(c.expected).root()));
  }
}

TEST(AppEditTest, RefusesWhatItCannotEdit) {
  const struct {
    const char* document;
    const char* message;
  } cases[] = {
      {R"({"apps":[{"bundleIdentifier":"com.A"}]})",
       R"(The source has no app with the bundle identifier "com.a"; did you mean "com.A"?)"},
      {R"({"apps":[{"bundleIdentifier":"org.b"},{"name":"no identifier"},{"bundleIdentifier":"com.ab"}]})",
       R"(The source has no app with the bundle identifier "com.a"; did you mean "com.ab"?)"},
      {R"({"apps":null})", R"(The source has no app with the bundle identifier "com.a".)"},
      {R"({"name":"n"})", R"(The source has no app with the bundle identifier "com.a".)"},
      {R"({"apps":"x"})", R"(The source's "apps" member is not an array.)"},
      {R"([])", "The source's top level is not a JSON object."},
      {R"({"apps":[{"bundleIdentifier":["com.a"]}]})",
       R"(The "bundleIdentifier" of app 1 in the source's "apps" is an array, not a string.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    // Built as it stands, not read as a source file: the edit refuses a top level that is no object on its own.
    json::Document document = json::parse(c.document);
    const std::string before = oneLine(document.root());
    try {
      editListedApp(document, "com.a", parsedSourceDocument(R"({"name":"x"})").root());
      ADD_FAILURE() << "edited";
    } catch (const DocumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(oneLine(document.root()), before);
  }
}

}  // namespace
}  // namespace feedsmith
