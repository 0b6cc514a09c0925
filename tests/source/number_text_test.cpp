// Numbers through parse and render: every spelling is written back as it was
// read, counts as the kind of number it spells and reads as its value; a value
// beyond a double's range is refused where it stands.
#include "source/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fixtures/source_text.h"
#include "source/document.h"
#include "source/listing.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

using testing::Json;
using testing::parsedSourceDocument;

TEST(NumberText, EverySpellingIsWrittenBackAsItWasRead) {
  const char* const I = "an integer";
  const char* const F = "a floating-point number";
  const struct {
    const char* text;
    const char* kind;
    double value;
    bool kept;  // a spelling the library would change
  } cases[] = {
      // The library's own spellings stay its numbers.
      {"0", I, 0, false},
      {"-7", I, -7, false},
      {"18446744073709551615", I, 18446744073709551615.0, false},
      {"-9223372036854775808", I, -9223372036854775808.0, false},
      {"2.5", F, 2.5, false},
      {"1.0", F, 1, false},
      {"-0.0", F, -0.0, false},
      {"1e+100", F, 1e100, false},
      // Spellings it would change.
      {"-0", I, 0, true},
      {"18446744073709551616", I, 18446744073709551616.0, true},
      {"-9223372036854775809", I, -9223372036854775809.0, true},
      {"123456789012345678901234567890", I, 123456789012345678901234567890.0, true},
      {"-123456789012345678901234567890", I, -123456789012345678901234567890.0, true},
      {"1.50", F, 1.5, true},
      {"1e2", F, 100, true},
      {"1E2", F, 100, true},
      {"1.5E+3", F, 1500, true},
      {"1e-7", F, 1e-7, true},
      {"0.1000000000000000055511151231257827", F, 0.1, true},
      {"4.9406564584124654e-324", F, 4.9406564584124654e-324, true},
      {"1E-400", F, 0, true},  // below the smallest double: read as 0, written as it was
      {"-1e-400", F, -0.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string("{\"n\":[") + c.text + "],\"m\":{\"x\":" + c.text + "}}";
    const json::Document document = parsedSourceDocument(text);
    const std::string rendered = renderDocument(document.root());
    EXPECT_EQ(rendered,
              std::string("{\n  \"n\": [\n    ") + c.text + "\n  ],\n  \"m\": {\n    \"x\": " + c.text + "\n  }\n}");
    const json::Value& number = document.root().find("n")->elements()[0];
    EXPECT_EQ(renderDocument(number), c.text);
    EXPECT_EQ(libraryKeepsSpelling(c.text), !c.kept);
    EXPECT_TRUE(isNumber(number));
    EXPECT_EQ(isInteger(number), c.kind == I);
    EXPECT_EQ(describeKind(number), "a number");
    EXPECT_EQ(describeKind(number, true), c.kind);
    EXPECT_EQ(numberValue(number), c.value);
    // What the next update reads from the written file is the same document.
    EXPECT_EQ(renderDocument(parsedSourceDocument(rendered).root()), rendered);
  }
}

TEST(NumberText, AValueBeyondADoublesRangeIsRefusedWhereItStands) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"a\": [1, 1E400]}",
       "The source file is not valid JSON: number overflow parsing '1E400' at line 1, column 15."},
      {"{\"a\":\n-1e309}", "The source file is not valid JSON: number overflow parsing '-1e309' at line 2, column 6."},
      {"{\"a\": 123456789e400}",
       "The source file is not valid JSON: number overflow parsing '123456789e400' at line 1, column 19."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parsedSourceDocument(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const DocumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// A number the library would spell otherwise is written as its text, and the
// rest of the document, escapes, floats, empty containers and all, reads the
// same as the library writes it.
TEST(NumberText, ADocumentWithAKeptNumberIsLaidOutAsTheLibraryLaysItOut) {
  const std::string members =
      R"("s": "a/b \u0001 \"q\" \\ é", "f": 1284.5, "u": 18446744073709551615, "i": -3, "t": true, "z": null, )"
      R"("o": {}, "a": [], "deep": [{"k": [[1, {"x": [2.25, "y"]}]]}], "empty key": {"": 0})";
  const Json plain = Json::parse("{" + members + "}");
  const json::Document withKept = parsedSourceDocument("{" + members + ", \"kept\": 1e2}");
  std::string expected = plain.dump(2, ' ', false);
  expected.insert(expected.size() - 2, ",\n  \"kept\": 1e2");
  EXPECT_EQ(renderDocument(withKept.root()), expected);
}

TEST(NumberText, IntegerValueIsSetForWhatFitsIn64SignedBits) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"1e2", std::nullopt},
      {"1.0", std::nullopt},
      {"\"1\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const json::Document document = parsedSourceDocument(std::string("{\"n\":") + c.text + "}");
    EXPECT_EQ(integerValue(*document.root().find("n")), c.value);
  }
}

}  // namespace
}  // namespace feedsmith
