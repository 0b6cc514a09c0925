// The JSON layer's writer: layouts, escapes and round trips.
#include "util/json/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/parser.h"
#include "util/json/value.h"

namespace feedsmith::json {
namespace {

TEST(JsonWriter, WritesInTheLayoutAsked) {
  const Document document = parse(R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})");
  const struct {
    const char* label;
    // In order: the line break, one level of indentation, what stands between key and value, and
    // what follows a comma. The one-line case shows the last, where " " gives `[1, {"b":null}]`.
    // Empty containers stay `{}` and `[]` in each layout.
    Layout layout;
    const char* text;
  } cases[] = {
      {"the tool's own", Layout{},
       "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": [],\n  \"e\": \"x\"\n}"},
      {"tabs and CRLF", Layout{"\r\n", "\t", " : ", ""},
       "{\r\n\t\"a\" : [\r\n\t\t1,\r\n\t\t{\r\n\t\t\t\"b\" : null\r\n\t\t}\r\n\t],\r\n\t\"c\" : {},\r\n\t\"d\" : "
       "[],\r\n\t\"e\" : \"x\"\r\n}"},
      {"one line", Layout{"", "", ":", " "}, R"({"a":[1, {"b":null}], "c":{}, "d":[], "e":"x"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(render(document.root(), c.layout), c.text);
  }
  // Further lines start with the indentation given.
  std::string text;
  StringOutput out(text);
  Writer writer(out, Layout{});
  // The indentation goes to the lines after the first, so the opening bracket stands bare. With
  // four spaces given and two per level, the items start at six, the inner member at eight and the
  // closing bracket at four.
  writer.value(*document.root().find("a"), "    ");
  // Must come before `text` is compared, so that nothing written is still held back in the writer.
  writer.flush();
  EXPECT_EQ(text, "[\n      1,\n      {\n        \"b\": null\n      }\n    ]");
}

TEST(JsonWriter, EscapesWhatJsonNeedsAndRefusesWhatIsNotUtf8) {
  Document document;
  EXPECT_EQ(render(document.string("q\"b\\s/\b\f\n\r\t\x01\x1F\x7F \xC3\xA9")),
            "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7F \xC3\xA9\"");
  try {
    // The index in the message counts bytes from 0, so FF after `ab` is at 2.
    render(document.string("ab\xFF"));
    ADD_FAILURE() << "rendered";
  } catch (const FormatError& error) {
    EXPECT_STREQ(error.what(), "invalid UTF-8 byte at index 2: 0xFF");
  }
}

TEST(JsonWriter, WhatItWritesReadsBackAsTheSameText) {
  const char* const texts[] = {
      R"({"numbers":[-0,1E+2,0.10,1.5e-7,123456789012345678901234567890],"text":"\u00e9\ud83d\ude00 \"\\"})",
      R"({"":{"":[[],[{}],{"a":[null,true,false]}]}})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Document first = parse(text);
    const std::string rendered = render(first.root());
    EXPECT_EQ(render(parse(rendered).root()), rendered);
    // On one line without spacing, a text written that way is its own rendering, but for its escapes.
    EXPECT_EQ(render(parse(rendered).root(), Layout{"", "", ":", ""}), render(first.root(), Layout{"", "", ":", ""}));
  }
  // Numbers are written as they were read.
  EXPECT_EQ(render(parse(texts[0]).root(), Layout{"", "", ":", ""}).substr(0, 63),
            R"({"numbers":[-0,1E+2,0.10,1.5e-7,123456789012345678901234567890])");
}

}  // namespace
}  // namespace feedsmith::json
