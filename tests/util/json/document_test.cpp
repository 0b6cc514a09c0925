// The JSON layer's documents: values built into them and edits, each value living as long as its document.
#include "util/json/document.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/errors.h"
#include "util/json/parser.h"
#include "util/json/value.h"
#include "util/json/writer.h"

namespace feedsmith::json {
namespace {

// Rendered with this layout, a document has no white space between its tokens, so the expected
// texts below can be compared byte for byte.
const Layout kOneLine{"", "", ":", ""};

TEST(JsonDocument, BuildsValuesThatLiveInItsArena) {
  Document document;
  std::vector<Member> members;
  {
    // What the values are made from may go; the document holds copies.
    std::string name = "Notes", key = "name";
    // Both strings die at the end of this block, before the document is rendered.
    members.push_back({document.string(key), document.string(name)});
  }
  members.push_back({document.string("size"), document.number(std::int64_t{-42})});
  // A number given as text keeps its spelling: 1.50 does not become 1.5.
  members.push_back({document.string("ratio"), document.number("1.50")});
  // A default-constructed Value is null, as the rendered list shows.
  const Value list[] = {Value::boolean(false), Value(), document.string("\"q\"")};
  members.push_back({document.string("list"), document.array(list)});
  members.push_back({document.string("empty"), document.object({})});
  document.setRoot(document.object(members));
  EXPECT_EQ(render(document.root(), kOneLine),
            R"({"name":"Notes","size":-42,"ratio":1.50,"list":[false,null,"\"q\""],"empty":{}})");
  // JSON requires a digit after the decimal point, so number text is checked when the value is
  // made, not when it is written.
  EXPECT_THROW(document.number("1."), FormatError);

  // A moved document keeps its values where they were.
  const void* storage = document.root().storage();
  Document moved = std::move(document);
  // The same address means the move handed the storage over instead of copying it, so a Value
  // taken before the move can still be read through the new owner.
  EXPECT_EQ(moved.root().storage(), storage);
  EXPECT_EQ(moved.root().find("name")->text(), "Notes");
}

TEST(JsonDocument, EditsMembersAndElementsInPlaceOrByGrowing) {
  const char* const kText = R"({"name":"Notes","apps":[{"id":"a"},{"id":"b"},{"id":"c"}],"news":[]})";
  // Each case edits a freshly parsed document, so no edit sees the result of another.
  const struct {
    const char* label;
    std::function<void(Document&)> edit;
    const char* text;
  } cases[] = {
      {"a member replaced where it stands", [](Document& d) { d.set(d.root(), "name", d.string("Mine")); },
       R"({"name":"Mine","apps":[{"id":"a"},{"id":"b"},{"id":"c"}],"news":[]})"},
      {"a new member appended", [](Document& d) { d.set(d.root(), "tintColor", d.string("FF9500")); },
       R"({"name":"Notes","apps":[{"id":"a"},{"id":"b"},{"id":"c"}],"news":[],"tintColor":"FF9500"})"},
      {"a member inserted after another", [](Document& d) { d.insert(d.root(), 1, "identifier", d.string("x")); },
       R"({"name":"Notes","identifier":"x","apps":[{"id":"a"},{"id":"b"},{"id":"c"}],"news":[]})"},
      {"a member removed", [](Document& d) { EXPECT_TRUE(d.erase(d.root(), "apps")); },
       R"({"name":"Notes","news":[]})"},
      {"an element put first",
       [](Document& d) {
         // find gives a pointer to the value inside the document, so an edit through this
         // reference changes the document itself.
         Value& apps = *d.find(d.root(), "apps");
         const Member id[] = {d.member("id", d.string("z"))};
         d.insertElement(apps, 0, d.object(id));
       },
       R"({"name":"Notes","apps":[{"id":"z"},{"id":"a"},{"id":"b"},{"id":"c"}],"news":[]})"},
      {"an element removed, then one appended to an empty array",
       [](Document& d) {
         d.eraseElement(*d.find(d.root(), "apps"), 1);
         Value& news = *d.find(d.root(), "news");
         // An index equal to the size appends; here it is 0, as the array is empty.
         d.insertElement(news, news.size(), Value::boolean(true));
       },
       R"({"name":"Notes","apps":[{"id":"a"},{"id":"c"}],"news":[true]})"},
      {"a member of an element, deep",
       [](Document& d) {
         // The first set makes the object grow, and the second goes through the same reference, so
         // the reference must still lead to the element afterwards. Replacing id leaves it ahead
         // of the new size member.
         Value& app = d.element(*d.find(d.root(), "apps"), 2);
         d.set(app, "size", d.number(std::int64_t{1284}));
         d.set(app, "id", d.string("C"));
       },
       R"({"name":"Notes","apps":[{"id":"a"},{"id":"b"},{"id":"C","size":1284}],"news":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Document document = parse(kText);
    c.edit(document);
    EXPECT_EQ(render(document.root(), kOneLine), c.text);
  }
}

TEST(JsonDocument, RefusesAnEditOfTheWrongKindOrPlace) {
  Document document = parse(R"({"list":[1],"text":"x"})");
  Value& list = *document.find(document.root(), "list");
  Value& text = *document.find(document.root(), "text");
  // Members can be set only on an object and elements inserted only into an array; list and text
  // are each the wrong kind for the call made on them.
  EXPECT_THROW(document.set(list, "k", Value()), FormatError);
  EXPECT_THROW(document.insertElement(text, 0, Value()), FormatError);
  // The list holds one element, so 0 and 1 are places to insert at and 2 is past the end. Erasing
  // or reading needs an existing element, so there 1 is already refused.
  EXPECT_THROW(document.insertElement(list, 2, Value()), FormatError);
  EXPECT_THROW(document.eraseElement(list, 1), FormatError);
  EXPECT_THROW(document.element(list, 1), FormatError);
  // Erasing a member that is not there is no error: the result is false.
  EXPECT_FALSE(document.erase(document.root(), "missing"));
}

TEST(JsonDocument, CopiesAValueOfAnotherDocumentWhole) {
  Document into = parse(R"({"apps":[]})");
  {
    // The other document goes before the copy is read.
    const Document other = parse(R"({"id":"com.example.notes","versions":[{"version":"1.0","size":-0}],"e":{}})");
    Value& apps = *into.find(into.root(), "apps");
    // The copy must take nested arrays, objects and strings into this document's own storage. One
    // that still pointed into the other document would be left dangling when the block ends.
    into.insertElement(apps, 0, into.copy(other.root()));
  }
  // The size is still -0, so a copied number keeps its text and is not converted to an integer on
  // the way.
  EXPECT_EQ(render(into.root(), kOneLine),
            R"({"apps":[{"id":"com.example.notes","versions":[{"version":"1.0","size":-0}],"e":{}}]})");
}

TEST(JsonDocument, ARemovalKeepsWhereTheOthersAreStored) {
  Document document = parse(R"({"apps":[{"id":"a"},{"id":"b"}]})");
  Value& apps = *document.find(document.root(), "apps");
  // Storage is where an element's contents lie, not its slot in the array. The slots close up
  // after a removal, but the contents stay put, so the former second element shows the same
  // address from slot 0.
  const void* second = apps[1].storage();
  document.eraseElement(apps, 0);
  EXPECT_EQ(apps[0].storage(), second);
}

TEST(JsonDocument, KnowsWhereParsedArrayElementsOpenedThroughMovesAndGrowth) {
  const std::string text = R"({"apps": [{"id":"a","v":[[1],{}]}, [], {"id":"b"}, 7], "o": {"x": {}}})";
  ParseOptions options;
  // Recording is asked for explicitly; the parse at the end of this test leaves it out and finds
  // no origin.
  options.recordOrigins = true;
  Document document = parse(text, options);
  Value& apps = *document.find(document.root(), "apps");
  const auto openedAt = [&](const Value& value) { return document.originOf(value); };
  // An origin is the byte offset of the opening bracket or brace in the parsed text. For this
  // element it is 10, after the nine bytes of {"apps": and its space, and the array's own bracket.
  EXPECT_EQ(openedAt(apps[0]), text.find("{\"id\":\"a\""));
  EXPECT_EQ(openedAt(apps[2]), text.find("{\"id\":\"b\""));
  // Elements of nested arrays are recorded as well: this one opened at offset 25.
  EXPECT_EQ(openedAt(apps[0].find("v")->elements()[0]), text.find("[1]"));
  // Not recorded: a member's value, the root, scalars, empty containers (no storage to name them by).
  for (const Value* unrecorded :
       std::initializer_list<const Value*>{&apps, &document.root(), &apps[3], &apps[1], document.root().find("o")})
    EXPECT_EQ(openedAt(*unrecorded), std::nullopt);

  // Moved to another slot, the element keeps its origin; grown, it carries it; copied, it has none.
  const Value first = apps[0];
  // The handle was taken before the erase, and the element's contents outlive its removal from the
  // array. Erasing leaves [], b and 7; inserting at 2 then gives [], b, a and 7, which the indexes
  // below rely on.
  document.eraseElement(apps, 0);
  document.insertElement(apps, 2, first);
  EXPECT_EQ(openedAt(apps[2]), text.find("{\"id\":\"a\""));
  // A parsed object that gains a member may need new storage, and since origins are found by
  // storage, the record has to follow it there. One element grows at its end and the other at its
  // front.
  document.set(document.element(apps, 2), "name", document.string("A"));
  document.insert(document.element(apps, 1), 0, "name", document.string("B"));
  EXPECT_EQ(openedAt(apps[2]), text.find("{\"id\":\"a\""));
  EXPECT_EQ(openedAt(apps[1]), text.find("{\"id\":\"b\""));
  // The copy has storage of its own that was never parsed from the text, even though it is in the
  // same document.
  EXPECT_EQ(openedAt(document.copy(apps[1])), std::nullopt);
  // Without the option a parse records nothing.
  const Document plain = parse(text);
  EXPECT_EQ(plain.originOf(plain.root().find("apps")->elements()[0]), std::nullopt);
}

}  // namespace
}  // namespace feedsmith::json
