// An update writes its tree over the file's own text: only what changed is rendered, in its neighbours' layout.
#include "source/edited_document.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <cstdint>
#include <string>
#include <string_view>

#include "fixtures/test_dir.h"
#include "source/document_parser.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/parser.h"
#include "util/json/value.h"
#include "util/json/writer.h"

namespace feedsmith {
namespace {

using testing::TestDir;

// Checks that an edited JSON file is written back with its own spelling and spacing wherever the
// edit did not reach. The helper edited writes a text to a temporary file, parses it for editing,
// applies an edit to the tree and renders that tree over the original, handing back the text and
// whether anything changed. The descriptor used for parsing is kept open and passed on to the
// rendering, and the file must not change between the two; the last test breaks that rule on
// purpose. The tables pair an original layout with an edit and the exact bytes expected.
struct Written {
  std::string text;
  bool changed;
};

using Edit = std::function<void(json::Document&)>;

// `original` parsed from a file, edited by `edit`, written back over the file's text.
Written edited(const std::string& original, const Edit& edit) {
  TestDir dir;
  const auto path = dir.path() / "s.json";
  // The writing descriptor is a temporary that closes at the end of this statement, so the file is
  // complete before it is opened again for reading.
  writeAll(FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)).get(), original, path);
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ParsedDocument parsed = parseSourceForEditing(file.get(), path, 1 << 20);
  edit(parsed.document);
  Written written;
  // The output writes straight into written.text, so that string has to exist first and outlive
  // it.
  json::StringOutput out(written.text);
  written.changed = renderOverOriginal(parsed.document, parsed.file, file.get(), path, out);
  return written;
}

// `text` made a value of `document`.
json::Value made(json::Document& document, std::string_view text) { return document.copy(json::parse(text).root()); }

// The key must be present in the object, since what find returns is dereferenced at once.
json::Value& member(json::Document& document, json::Value& object, std::string_view key) {
  return *document.find(object, key);
}

// What an import does to a listed app: one member replaced, one added, a version put first.
void importNewVersion(json::Document& d) {
  json::Value& app = d.element(member(d, d.root(), "apps"), 0);
  // A replaced member keeps its place and a new one goes to the end: in the expected texts "name"
  // stays first while "subtitle" follows "versions".
  d.set(app, "name", d.string("Renamed"));
  d.set(app, "subtitle", d.string("New"));
  // Index 0 puts the new version before the listed one, whose own text must then come out
  // untouched behind it.
  d.insertElement(member(d, app, "versions"), 0, made(d, R"({"version":"2.0","size":2})"));
}

TEST(EditedDocument, OnlyTheChangeIsRenderedInTheLayoutOfItsNeighbours) {
  struct Case {
    const char* layout;
    std::string original;
    Edit edit;
    std::string expected;
  } cases[] = {
      {"four spaces, final line break",
       "{\n    \"name\": \"S\",\n    \"apps\": [\n        {\n            \"name\": \"A\",\n"
       "            \"versions\": [\n                {\n                    \"version\": \"1.0\",\n"
       "                    \"size\": 1\n                }\n            ]\n        }\n    ]\n}\n",
       importNewVersion,
       "{\n    \"name\": \"S\",\n    \"apps\": [\n        {\n            \"name\": \"Renamed\",\n"
       "            \"versions\": [\n                {\n                    \"version\": \"2.0\",\n"
       "                    \"size\": 2\n                },\n                {\n"
       "                    \"version\": \"1.0\",\n                    \"size\": 1\n                }\n"
       "            ],\n            \"subtitle\": \"New\"\n        }\n    ]\n}\n"},
      {"tabs, no final line break",
       "{\n\t\"name\": \"S\",\n\t\"apps\": [\n\t\t{\n\t\t\t\"name\": \"A\",\n\t\t\t\"versions\": [\n\t\t\t\t{\n"
       "\t\t\t\t\t\"version\": \"1.0\",\n\t\t\t\t\t\"size\": 1\n\t\t\t\t}\n\t\t\t]\n\t\t}\n\t]\n}",
       importNewVersion,
       "{\n\t\"name\": \"S\",\n\t\"apps\": [\n\t\t{\n\t\t\t\"name\": \"Renamed\",\n\t\t\t\"versions\": [\n\t\t\t\t{\n"
       "\t\t\t\t\t\"version\": \"2.0\",\n\t\t\t\t\t\"size\": 2\n\t\t\t\t},\n\t\t\t\t{\n"
       "\t\t\t\t\t\"version\": \"1.0\",\n\t\t\t\t\t\"size\": 1\n\t\t\t\t}\n\t\t\t],\n"
       "\t\t\t\"subtitle\": \"New\"\n\t\t}\n\t]\n}"},
      {"minified", R"({"name":"S","apps":[{"name":"A","versions":[{"version":"1.0","size":1}]}]})", importNewVersion,
       R"({"name":"S","apps":[{"name":"Renamed","versions":[{"version":"2.0","size":2},{"version":"1.0","size":1}],"subtitle":"New"}]})"},
      {"single line with spaces", R"({"name": "S", "apps": [{"name": "A", "versions": []}]})",
       [](json::Document& d) {
         // The list is empty, so there is no neighbouring element to take a layout from. The
         // expected text still has a space after each colon and comma, as the rest of the line
         // does. Inserting at size(), here 0, appends.
         json::Value& versions = member(d, d.element(member(d, d.root(), "apps"), 0), "versions");
         d.insertElement(versions, versions.size(), made(d, R"({"version":"1.0","size":1})"));
       },
       R"({"name": "S", "apps": [{"name": "A", "versions": [{"version": "1.0", "size": 1}]}]})"},
      {"CRLF line ends and a spaced colon", "{\r\n  \"name\" : \"S\",\r\n  \"tags\" : [\r\n    \"a\"\r\n  ]\r\n}\r\n",
       [](json::Document& d) {
         // The new element must repeat the CRLF and the four spaces that stand before "a"; a plain
         // line feed would leave the file with mixed line ends.
         json::Value& tags = member(d, d.root(), "tags");
         d.insertElement(tags, tags.size(), d.string("b"));
         // Here the new value has levels of its own. They go two spaces deeper each time, with
         // CRLF, and the new keys also take the space before the colon.
         d.set(d.root(), "more", made(d, R"({"x":[1]})"));
       },
       "{\r\n  \"name\" : \"S\",\r\n  \"tags\" : [\r\n    \"a\",\r\n    \"b\"\r\n  ],\r\n"
       "  \"more\" : {\r\n    \"x\" : [\r\n      1\r\n    ]\r\n  }\r\n}\r\n"},
      {"escapes and number spellings outside the change",
       "{\"a\": \"caf\\u00e9 http:\\/\\/x\", \"n\": [1E2, 1.50, -0, 10000000000000000000001], \"b\": \"old\"}",
       [](json::Document& d) { d.set(d.root(), "b", d.string("n\xC3\xA9w/")); },
       "{\"a\": \"caf\\u00e9 http:\\/\\/x\", \"n\": [1E2, 1.50, -0, 10000000000000000000001], \"b\": \"n\xC3\xA9w/\"}"},
      {"a member taken out with the space before it", "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}",
       [](json::Document& d) {
         // With both later members gone, the comma after "a": 1 has to go as well, or the text
         // would no longer be JSON. The line break before the closing brace stays.
         d.erase(d.root(), "b");
         d.erase(d.root(), "c");
       },
       "{\n  \"a\": 1\n}"},
      {"an empty object given members in the document's layout", "{\n    \"name\": \"S\",\n    \"o\": {}\n}",
       [](json::Document& d) { d.set(member(d, d.root(), "o"), "k", made(d, R"(["v"])")); },
       "{\n    \"name\": \"S\",\n    \"o\": {\n        \"k\": [\n            \"v\"\n        ]\n    }\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const Written written = edited(c.original, c.edit);
    EXPECT_EQ(written.text, c.expected);
    EXPECT_TRUE(written.changed);
  }
}

TEST(EditedDocument, ElementsAreMatchedWhereTheyStoodAndKindsThatChangeAreRendered) {
  const std::string original =
      "{\n  \"apps\": [\n    {\"id\": 1},\n    {\"id\": 2},\n    {\"id\": 3}\n  ],\n"
      "  \"shots\": {\"iphone\": [\"a\"]}\n}";
  const Written written = edited(original, [](json::Document& d) {
    // Erasing the middle element moves id 3 from position 1's neighbour to position 1 itself. Its
    // text must still be found where it stood in the file, and its one-line form shows that it was
    // copied and not rendered afresh.
    d.eraseElement(member(d, d.root(), "apps"), 1);
    // The member turns from an object into an array, so its old text cannot be walked. It is
    // rendered new, with "a" on a line of its own even though the old text had ["a"] inline.
    d.set(d.root(), "shots", made(d, R"(["a"])"));
  });
  EXPECT_EQ(written.text,
            "{\n  \"apps\": [\n    {\"id\": 1},\n    {\"id\": 3}\n  ],\n  \"shots\": [\n    \"a\"\n  ]\n}");
  // An element that grew is still the one that stood where it did: it is walked over its own text, not over
  // the text of the element removed before it.
  const Written grown = edited(R"({"apps": [{ "id" : 1 }, {"id": 2, "y": 0}]})", [](json::Document& d) {
    json::Value& apps = member(d, d.root(), "apps");
    d.eraseElement(apps, 0);
    // After the erase, index 0 is the element with id 2. Its new member reads "z": 1, with the
    // colon as in that element's own text; matched against the removed one it would have followed
    // "id" : 1. The space that stood before the element is kept too, hence [ {.
    d.set(d.element(apps, 0), "z", d.number(std::int64_t{1}));
  });
  EXPECT_EQ(grown.text, R"({"apps": [ {"id": 2, "y": 0,"z": 1}]})");
}

TEST(EditedDocument, ATreeTheTextAlreadySaysIsWrittenAsTheText) {
  // These hold what a fresh rendering would lose: a byte order mark, tabs, mixed spacing, escapes
  // that are not needed, 1e2 and trailing blank lines.
  const std::string originals[] = {
      "\xEF\xBB\xBF {\"a\":[1e2,{\"b\":\"\\u00e9\\/\"},[],{}],\"c\" :\ttrue}  \n\n",
      "{\r\n\t\"apps\": [\r\n\t\t{\"x\": null}\r\n\t]\r\n}",
  };
  for (const std::string& original : originals) {
    const Written written = edited(original, [](json::Document&) {});
    EXPECT_EQ(written.text, original);
    EXPECT_FALSE(written.changed);
  }
  // A value set to what it already was is no change either.
  const Written same =
      edited("{\"a\": \"\\u00e9\"}", [](json::Document& d) { d.set(d.root(), "a", d.string("\xC3\xA9")); });
  EXPECT_FALSE(same.changed);
  EXPECT_EQ(same.text, "{\"a\": \"\\u00e9\"}");
}

TEST(EditedDocument, AFileChangedSinceItWasParsedIsNotWrittenOver) {
  TestDir dir;
  const auto path = dir.path() / "s.json";
  writeAll(FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)).get(), "{\"a\":1}", path);
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ParsedDocument parsed = parseSourceForEditing(file.get(), path, 1 << 20);
  // The file is truncated and rewritten in place, not replaced by another, so the descriptor
  // opened earlier sees the new content. That content is also one byte longer than what was
  // parsed.
  writeAll(FileDescriptor(::open(path.c_str(), O_WRONLY | O_TRUNC)).get(), "{\"a\":22}", path);
  std::string text;
  json::StringOutput out(text);
  // Text positions noted while parsing no longer fit the file, so the rendering has to stop with
  // an error instead of mixing old and new bytes.
  EXPECT_THROW(renderOverOriginal(parsed.document, parsed.file, file.get(), path, out), DocumentError);
}

}  // namespace
}  // namespace feedsmith
