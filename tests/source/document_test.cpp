// The document tree: whole written documents, parsing of existing text, and the member helpers.
#include "source/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/source_text.h"
#include "source/merge.h"
#include "source/records.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/parser.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

using testing::oneLine;
using testing::parsedSourceDocument;

// Builds feed records in memory, encodes them with encodedDocument and compares the text of
// renderDocument with literals, then goes the other way and parses literal text with
// parsedSourceDocument. The helpers below supply the records: one app with its fields filled, one
// with the bare minimum, and a source to hold them. Refusals are checked by the exact or leading
// words of the DocumentError, since that message is part of what the tests fix. The nesting test
// joins both directions, sending an accepted text through rendering, parsing and merging again.
Screenshot shot(std::string url, std::optional<double> width = std::nullopt,
                std::optional<double> height = std::nullopt) {
  Screenshot screenshot;
  screenshot.imageURL = std::move(url);
  screenshot.width = width;
  screenshot.height = height;
  return screenshot;
}

// Sets the name and the apps and leaves the other fields at their defaults, which the expected
// texts below show as null members.
Source source(std::string name, std::vector<App> apps = {}) {
  Source record;
  record.name = std::move(name);
  record.apps = std::move(apps);
  return record;
}

// Values are picked to stress the writer: non-ASCII letters, quotes, a line break, a tab and a
// backslash in the texts, and mixed case in the bundle identifier, which must come out as given.
App fullApp() {
  App app;
  app.name = "Notizen Ü";
  app.bundleIdentifier = "com.Example.Notes";
  app.iconURL = "https://picsum.photos/seed/com.example.notes/400/400";
  app.developerName = "Jürgen \"JJ\" Ø";
  app.localizedDescription = "Line one\nLine two\ttabbed \\ back";
  app.subtitle = "Write it down";
  app.tintColor = "#abc";
  app.category = "utilities";
  // Entitlements are written as a list of names, so the "x" given for the second one must not show
  // up in the text.
  app.permissions.entitlements = {{"aps-environment", std::nullopt}, {"com.apple.security.app-sandbox", "x"}};
  // Privacy entries are written as an object of key and text. The second entry has no text, so the
  // expected document leaves its key out altogether.
  app.permissions.privacy = {{"NSCameraUsageDescription", "Scan notes."},
                             {"NSMicrophoneUsageDescription", std::nullopt}};
  AppVersion version;
  version.version = "1.2";
  version.buildVersion = "42";
  version.date = "2024-05-01T10:00:00+02:00";
  version.localizedDescription = "Bug fixes and improvements.";
  version.downloadURL = "https://example.com/Notes%20Pro.ipa";
  version.size = 123456789;
  version.sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  version.minOSVersion = "15.0";
  app.versions = {version};
  // Three shots cover both sizes, a width alone and no size. An unset size drops its member
  // instead of writing null, and a whole double such as 1284 is written without a fraction while
  // 640.5 keeps its own.
  app.screenshots = {shot("https://cdn.example.com/a.png", 1284, 2778), shot("https://cdn.example.com/b.png", 640.5),
                     shot("https://cdn.example.com/c.png")};
  return app;
}

// Leaves the optional fields unset to show two different treatments. The app's subtitle, tintColor
// and category are written as null, while the version's buildVersion, localizedDescription, sha256
// and minOSVersion vanish; the unset size is still written, as 0.
App bareApp() {
  App app;
  app.name = "Bare";
  app.bundleIdentifier = "com.example.bare";
  app.iconURL = "https://picsum.photos/400";
  // An empty developer name has to stay "" in the text; it is neither dropped nor turned into
  // null.
  app.developerName = "";
  app.localizedDescription = "An app.";
  AppVersion version;
  version.version = "1";
  version.date = "2024-01-01";
  version.downloadURL = "https://example.com/Bare.ipa";
  app.versions = {version};
  return app;
}

TEST(DocumentTest, WritesWholeDocumentsInKeyOrderAndTwoSpaceLayout) {
  Source defaults = source("My Korvane Source");

  Source full = source("Café Źródło", {fullApp()});
  // Set but empty is not the same as unset: this is written as "", where the source without
  // options gets null.
  full.subtitle = "";
  full.description = "All of it.";
  full.website = "https://example.com/a/b?c=d";
  full.iconURL = "https://example.com/icon.png";
  full.headerURL = "https://example.com/header.png";
  full.tintColor = "FF0000";

  Source bare = source("Bare Source", {bareApp()});

  struct Case {
    const char* label;
    // A reference, so the Source objects have to be declared before the table and outlive the loop
    // over it.
    const Source& source;
    const char* text;
  } cases[] = {
      {"no options, no app", defaults, R"({
  "name": "My Korvane Source",
  "identifier": null,
  "subtitle": null,
  "description": null,
  "website": null,
  "iconURL": null,
  "headerURL": null,
  "tintColor": null,
  "apps": []
})"},
      {"every field set", full, R"({
  "name": "Café Źródło",
  "identifier": null,
  "subtitle": "",
  "description": "All of it.",
  "website": "https://example.com/a/b?c=d",
  "iconURL": "https://example.com/icon.png",
  "headerURL": "https://example.com/header.png",
  "tintColor": "FF0000",
  "apps": [
    {
      "name": "Notizen Ü",
      "bundleIdentifier": "com.Example.Notes",
      "developerName": "Jürgen \"JJ\" Ø",
      "subtitle": "Write it down",
      "localizedDescription": "Line one\nLine two\ttabbed \\ back",
      "iconURL": "https://picsum.photos/seed/com.example.notes/400/400",
      "tintColor": "#abc",
      "category": "utilities",
      "screenshots": [
        {
          "imageURL": "https://cdn.example.com/a.png",
          "width": 1284,
          "height": 2778
        },
        {
          "imageURL": "https://cdn.example.com/b.png",
          "width": 640.5
        },
        {
          "imageURL": "https://cdn.example.com/c.png"
        }
      ],
      "versions": [
        {
          "version": "1.2",
          "buildVersion": "42",
          "date": "2024-05-01T10:00:00+02:00",
          "localizedDescription": "Bug fixes and improvements.",
          "downloadURL": "https://example.com/Notes%20Pro.ipa",
          "size": 123456789,
          "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "minOSVersion": "15.0"
        }
      ],
      "appPermissions": {
        "entitlements": [
          "aps-environment",
          "com.apple.security.app-sandbox"
        ],
        "privacy": {
          "NSCameraUsageDescription": "Scan notes."
        }
      }
    }
  ]
})"},
      {"an app with only what is always there", bare, R"({
  "name": "Bare Source",
  "identifier": null,
  "subtitle": null,
  "description": null,
  "website": null,
  "iconURL": null,
  "headerURL": null,
  "tintColor": null,
  "apps": [
    {
      "name": "Bare",
      "bundleIdentifier": "com.example.bare",
      "developerName": "",
      "subtitle": null,
      "localizedDescription": "An app.",
      "iconURL": "https://picsum.photos/400",
      "tintColor": null,
      "category": null,
      "screenshots": [],
      "versions": [
        {
          "version": "1",
          "date": "2024-01-01",
          "downloadURL": "https://example.com/Bare.ipa",
          "size": 0
        }
      ],
      "appPermissions": {
        "entitlements": [],
        "privacy": {}
      }
    }
  ]
})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The whole text is compared, so member order, indentation and the absence of a line break
    // after the last brace are all fixed here.
    EXPECT_EQ(renderDocument(encodedDocument(c.source).root()), c.text);
  }
}

TEST(DocumentTest, AnAppWithoutVersionsIsWrittenWithAnEmptyList) {
  App app = bareApp();
  // The "versions" key must stay, holding [], so that a reader of the document finds a list even
  // when there is nothing in it.
  app.versions.clear();
  const json::Document document = encodedDocument(source("S", {app}));
  EXPECT_EQ(oneLine(*(*document.root().find("apps"))[0].find("versions")), "[]");
}

TEST(DocumentTest, RenderEscapesOnlyWhatJsonRequires) {
  json::Document document;
  // The length is given by hand and counts bytes, not characters: é takes two and the emoji four,
  // which makes 21. A change to the text needs a new count, or the string is cut short or takes in
  // bytes past its end.
  const json::Member member =
      document.member("s", document.string(std::string("a/b \x01 \x1f \"q\" \\ é \xF0\x9F\x98\x80", 21)));
  // Control characters, quotes and the backslash are escaped. The slash, é and the emoji pass
  // through as they are.
  EXPECT_EQ(renderDocument(document.object({&member, 1})),
            "{\n  \"s\": \"a/b \\u0001 \\u001f \\\"q\\\" \\\\ é \xF0\x9F\x98\x80\"\n}");
  // With no members there is no line break between the braces.
  EXPECT_EQ(renderDocument(document.object({})), "{}");
}

TEST(DocumentTest, RenderRefusesInvalidUtf8) {
  // Three ways to be invalid: a byte that UTF-8 does not use, a two-byte sequence cut after its
  // first byte, and a surrogate (U+D800) encoded as if it were a character.
  for (std::string bad : {std::string("\xFF"), std::string("abc\xC3"), std::string("\xED\xA0\x80")}) {
    SCOPED_TRACE(bad);
    json::Document document;
    // The bad bytes are tried as a value and as a key, because a check on values alone would let a
    // bad key through. Building the members must not throw here; the refusal is expected from
    // renderDocument.
    const json::Member badValue = document.member("name", document.string(bad));
    const json::Member badKey = document.member(bad, document.number(std::int64_t{1}));
    EXPECT_THROW(renderDocument(document.object({&badValue, 1})), DocumentError);
    EXPECT_THROW(renderDocument(document.object({&badKey, 1})), DocumentError);
  }
}

TEST(DocumentTest, ParseKeepsMembersInFileOrder) {
  // The keys are deliberately out of alphabetical order, at both levels, so a tree that sorted its
  // members would fail.
  const std::string text =
      R"({"zeta": 1, "alpha": {"b": null, "a": [3, 2.5, -0, 1e2]}, "name": "Ünïcode \u00e9 \ud83d\ude00", "z": true})";
  const json::Document document = parsedSourceDocument(text);
  const json::Value& tree = document.root();
  std::vector<std::string> keys;
  for (const json::Member& member : tree.members()) keys.emplace_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "name", "z"}));
  EXPECT_EQ(tree.find("alpha")->members()[0].key(), "b");
  EXPECT_EQ(tree.find("name")->text(), "Ünïcode é \xF0\x9F\x98\x80");
  // Numbers keep the spelling they had in the file: -0 does not become 0, nor 1e2 become 100.
  // Escapes do not survive this way, since é and the emoji are rendered as plain UTF-8.
  EXPECT_EQ(renderDocument(tree), R"({
  "zeta": 1,
  "alpha": {
    "b": null,
    "a": [
      3,
      2.5,
      -0,
      1e2
    ]
  },
  "name": "Ünïcode é 😀",
  "z": true
})");
}

TEST(DocumentTest, ParseRefusesWhatIsNotOneStrictJsonValue) {
  struct Case {
    const char* label;
    std::string text;
    const char* messageStart;
  } cases[] = {
      {"empty", "", "The source file is empty"},
      {"only white space", " \n\t ", "The source file is empty"},
      {"truncated", R"({"name": "x")", "The source file is not valid JSON: "},
      {"trailing comma", R"({"a": 1,})", "The source file is not valid JSON: "},
      {"line comment", "{\"a\": 1 // note\n}", "The source file is not valid JSON: "},
      {"block comment", "{/* note */}", "The source file is not valid JSON: "},
      {"two values", "{} {}", "The source file is not valid JSON: "},
      {"single quotes", "{'a': 1}", "The source file is not valid JSON: "},
      {"invalid UTF-8 in a string", "{\"a\": \"\xFF\"}", "The source file is not valid JSON: "},
      {"lone surrogate escape", R"({"a": "\ud800"})", "The source file is not valid JSON: "},
      {"a NUL byte", std::string("{\"a\": \"\0\"}", 9), "The source file is not valid JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      parsedSourceDocument(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const DocumentError& error) {
      std::string message = error.what();
      // Searching backwards from position 0 can match at the very start alone, so this tests for a
      // prefix without scanning the rest.
      EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
      // The JSON library's own exception tag must not leak into a message meant for a user.
      EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
      EXPECT_EQ(message.back(), '.') << message;
    }
  }
}

TEST(DocumentTest, ParseBoundsNesting) {
  // Arrays `depth` levels deep counting the object a source is: the outermost level is always one.
  auto nested = [](std::size_t depth, char open, char close) {
    // The outer object is level one, so depth - 1 arrays go inside it: a depth of 3 gives
    // {"a":[[]]}. The depth must be at least 1, as the subtraction is unsigned.
    return "{\"a\":" + std::string(depth - 1, open) + std::string(depth - 1, close) + "}";
  };
  // Each level opens one more object and the innermost holds 0, which is not a level: a depth of 2
  // gives {"a":{"a":0}}.
  auto nestedObjects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "0";
    text += std::string(depth, '}');
    return text;
  };

  // 512 is the deepest accepted and 513, below, the first refused, which pins the limit from both
  // sides.
  EXPECT_NO_THROW(parsedSourceDocument(nested(512, '[', ']')));
  // What is accepted must survive everything an update does with it.
  const std::string deepest = renderDocument(parsedSourceDocument(nestedObjects(512)).root());
  json::Document merged = parsedSourceDocument(deepest);
  const json::Document generated = encodedDocument(Source());
  // An empty generated source and no given members leave the tree as it was: the next line renders
  // it, parses that and renders again, and must arrive at the same text.
  EXPECT_EQ(mergeIntoExisting(generated.root(), merged, GivenMembers()), ChangeKind::modifiedSource);
  EXPECT_EQ(renderDocument(parsedSourceDocument(renderDocument(merged.root())).root()), deepest);
  // The very deep texts show that the limit stops the parser long before its input ends. The last
  // one never closes its arrays, yet the nesting is what must be reported, not the broken syntax.
  for (const std::string& deep : {nested(513, '[', ']'), nestedObjects(513), nested(100000, '[', ']'),
                                  nestedObjects(100000), "{\"a\":" + std::string(100000, '[')}) {
    // Traced by size, because the texts themselves are far too long to print.
    SCOPED_TRACE(deep.size());
    try {
      parsedSourceDocument(deep);
      ADD_FAILURE() << "parsed";
    } catch (const DocumentError& error) {
      EXPECT_STREQ(error.what(), "The source file is nested more than 512 levels deep.");
    }
  }
}

TEST(DocumentTest, InsertAtFrontPutsTheValueFirst) {
  json::Document document = json::parse(R"({"empty":[],"full":[2,3],"o":{},"n":null})");
  json::Value& root = document.root();
  document.insertElement(*document.find(root, "empty"), 0, document.number(std::int64_t{1}));
  // The parsed value belongs to a temporary document that is gone after this statement, so it is
  // copied into the document that will hold it.
  document.insertElement(*document.find(root, "full"), 0, document.copy(json::parse(R"({"v":1})").root()));
  EXPECT_EQ(oneLine(*root.find("empty")), "[1]");
  EXPECT_EQ(oneLine(*root.find("full")), R"([{"v":1},2,3])");
  // Insertion needs an array. An object is refused, and null is not quietly turned into a list.
  EXPECT_THROW(document.insertElement(*document.find(root, "o"), 0, json::Value()), FormatError);
  EXPECT_THROW(document.insertElement(*document.find(root, "n"), 0, json::Value()), FormatError);
}

}  // namespace
}  // namespace feedsmith
