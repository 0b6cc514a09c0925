// The JSON layer's parser: what it reads, and where and why it refuses, in the words sources were refused in.
#include "util/json/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/json/document.h"
#include "util/json/value.h"
#include "util/json/writer.h"

namespace feedsmith::json {
namespace {

using namespace std::string_literals;

// Hands the text out a few bytes at a time, so every token is cut by a refill somewhere.
class TrickleInput : public Input {
 public:
  // Keeps only a view of the text, so the string handed in must outlive the input; `step` caps
  // what one read may return.
  TrickleInput(std::string_view text, std::size_t step) : text_(text), step_(step) {}
  std::size_t read(char* into, std::size_t size) override {
    // The smallest of the caller's room, the step and what is left. With 8 bytes and a step of 3,
    // and room to spare, the reads return 3, 3, 2 and then 0, which marks the end.
    const std::size_t count = std::min({size, step_, text_.size() - at_});
    text_.copy(into, count, at_);
    at_ += count;
    return count;
  }
  // Looks bytes up by absolute offset without touching `at_`, so text already handed out can be
  // fetched again in the middle of reading. An offset past the end must give an empty string here,
  // because `substr` would throw on it.
  std::string bytesAt(std::uint64_t offset, std::size_t size) override {
    return offset >= text_.size() ? std::string() : std::string(text_.substr(offset, size));
  }

 private:
  std::string_view text_;
  std::size_t step_;
  // Bytes handed out so far. `read` adds no more than what is left, so it stays within the text's
  // size and the unsigned subtraction there cannot wrap.
  std::size_t at_ = 0;
};

// The parts of a ParseError the table below compares, copied out so that they outlast the catch
// block.
struct Failure {
  ParseError::Cause cause;
  std::string reason;
  std::uint64_t line, column;
};

// Parses the text and turns the outcome into a value. The default step sets no limit of its own,
// so a read is bounded only by the caller's buffer and the text.
Failure failureOf(std::string_view text, std::size_t step = SIZE_MAX) {
  TrickleInput input(text, step);
  try {
    parse(input);
  } catch (const ParseError& error) {
    return {error.cause, error.reason, error.line, error.column};
  }
  return {ParseError::Cause::syntax, "parsed", 0, 0};
}

TEST(JsonParser, RefusesMalformedTextWithTheReasonAndPlace) {
  using C = ParseError::Cause;
  const struct Case {
    // A std::string and not a C string, because two cases hold a NUL byte that would otherwise end
    // the text early.
    std::string text;
    // nullptr leaves the reason unchecked, as for the 401-digit number; its cause and place are
    // still compared.
    const char* reason;
    std::uint64_t line, column;
    C cause = C::syntax;
  } cases[] = {
      {R"({"a":tru})", "syntax error while parsing value - invalid literal; last read: '\"a\":tru}'", 1, 9},
      {R"({"a":1,x})",
       "syntax error while parsing object key - invalid literal; last read: '1,x'; expected string literal", 1, 8},
      {R"({"a" 1})", "syntax error while parsing object separator - unexpected number literal; expected ':'", 1, 6},
      {R"({"a":"b\q"})",
       "syntax error while parsing value - invalid string: forbidden character after backslash; last read: '\"b\\q'", 1,
       9},
      {"{\"a\":\"b\nc\"}",
       "syntax error while parsing value - invalid string: control character U+000A (LF) must be escaped to \\u000A or "
       "\\n; last read: '\"b<U+000A>'",
       2, 0},
      {R"({"a":-})", "syntax error while parsing value - invalid number; expected digit after '-'; last read: '-}'", 1,
       7},
      {R"({"a":1.})", "syntax error while parsing value - invalid number; expected digit after '.'; last read: '1.}'",
       1, 8},
      {R"({"a":1e+})",
       "syntax error while parsing value - invalid number; expected digit after exponent sign; last read: '1e+}'", 1,
       9},
      {R"({"a":01})", "syntax error while parsing object - unexpected number literal; expected '}'", 1, 7},
      {R"({"a":[1,]})", "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal", 1, 9},
      {R"({"a":)", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal", 1, 6},
      {R"({"a":"x)", "syntax error while parsing value - invalid string: missing closing quote; last read: '\"x'", 1,
       8},
      {R"({"a":"\ud800\u0041"})",
       "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by "
       "U+DC00..U+DFFF; last read: '\"\\ud800\\u0041'",
       1, 18},
      {R"({"a":"\udc00"})",
       "syntax error while parsing value - invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last "
       "read: '\"\\udc00'",
       1, 12},
      {"{\"a\":\"\xE2\x80\"}",
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xE2\x80\"'", 1, 9},
      {"{\"a\":\"\xED\xA0\x80\"}",
       "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xED\xA0'", 1, 8},
      {"{} {}", "syntax error while parsing value - unexpected '{'; expected end of input", 1, 4},
      {"{}x", "syntax error while parsing value - invalid literal; last read: '{}x'; expected end of input", 1, 3},
      {"{\"a\":[1 x]}", "syntax error while parsing array - invalid literal; last read: '1 x'; expected ']'", 1, 9},
      // The library counts a number's look-ahead line end as column 0 of the number's own line.
      {"{\"a\":[1\n2\n]}", "syntax error while parsing array - unexpected number literal; expected ']'", 2, 0},
      {"{\"a\":[1\n2]}", "syntax error while parsing array - unexpected number literal; expected ']'", 2, 1},
      // A NUL between tokens is the end of the input; after the root, a byte of its own.
      {"{\"a\":1\0}"s, "syntax error while parsing object - unexpected end of input; expected '}'", 1, 7},
      {"{}\n  \0"s, "", 2, 3, C::bytesAfterRoot},
      {R"({"a":-1e309})", "number overflow parsing '-1e309'", 1, 11, C::numberTooLarge},
      {"{\"a\":1" + std::string(400, '0') + "}", nullptr, 1, 406, C::numberTooLarge},
  };
  for (const Case& c : cases) {  // whole, and cut into pieces of a few small sizes
    // The same reason and place are expected for each size, so neither may depend on where a
    // refill falls. Pieces of one byte also split escapes, surrogate pairs and UTF-8 sequences.
    for (std::size_t step : {SIZE_MAX, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      SCOPED_TRACE(c.text + " in pieces of " + std::to_string(step));
      const Failure failure = failureOf(c.text, step);
      EXPECT_EQ(failure.cause, c.cause);
      if (c.reason != nullptr) {
        EXPECT_EQ(failure.reason, c.reason);
      }
      EXPECT_EQ(failure.line, c.line);
      EXPECT_EQ(failure.column, c.column);
    }
  }
}

// The error must name the decoded key, the path to it and its place, with a cause of its own apart
// from syntax.
TEST(JsonParser, RefusesARepeatedKeyWithItsPointer) {
  const struct {
    std::string text;
    const char* key;
    // A JSON Pointer, in which `~` within a key is written `~0` and `/` is written `~1`: the keys
    // `a/b`, `c~d` and `x` give `/a~1b/c~0d/x`. Array elements appear by index, and an empty key
    // leaves just the slash.
    const char* pointer;
    // The column of the second key's closing quote. In `{"":1,"":2}` that is byte 8, so the key is
    // refused before its value is read.
    std::uint64_t column;
  } cases[] = {
      {R"({"apps":[{"v":1},{"v":1,"v":2}]})", "v", "/apps/1/v", 27},
      {R"({"a/b":{"c~d":{"x":0,"x":1}}})", "x", "/a~1b/c~0d/x", 24},
      {R"({"":1,"":2})", "", "/", 8},
      // Keys equal only once decoded are one key.
      {R"({"\u0061":1,"a":2})", "a", "/a", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse(c.text);
      // Reached only if nothing was thrown; without it a text wrongly accepted would pass the case
      // unnoticed.
      ADD_FAILURE() << "parsed";
    } catch (const ParseError& error) {
      EXPECT_EQ(error.cause, ParseError::Cause::repeatedKey);
      EXPECT_EQ(error.key, c.key);
      EXPECT_EQ(error.pointer, c.pointer);
      EXPECT_EQ(error.column, c.column);
    }
  }
  // Past the members a scan covers, a hash set finds it; the same key in other objects is fine.
  std::string large = "{";
  // Builds `{"k0":{"k":1},"k1":{"k":1},...` and leaves it open after a comma, so that each check
  // below can append one last member and the closing brace.
  for (int i = 0; i < 1000; ++i) large += "\"k" + std::to_string(i) + "\":{\"k\":1},";
  // Repeats the very first key after 999 others, so it is found only if the early keys are still
  // known once the object has grown.
  EXPECT_EQ(failureOf(large + "\"k0\":0}").cause, ParseError::Cause::repeatedKey);
  // `k` occurs in each of the 1000 inner objects but is new in the outer one, so keys must be
  // compared per object.
  EXPECT_EQ(failureOf(large + "\"k\":0}").reason, "parsed");
}

TEST(JsonParser, BoundsNesting) {
  // Gives `[[]]` for a depth of 2: that many arrays, each inside the one before, with the
  // innermost empty.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  ParseOptions options;
  // The limit is inclusive: eight nested arrays parse and the ninth is refused.
  options.maxDepth = 8;
  EXPECT_EQ(parse(nested(8), options).root().kind(), Kind::array);
  try {
    parse(nested(9), options);
    ADD_FAILURE() << "parsed";
  } catch (const ParseError& error) {
    EXPECT_EQ(error.cause, ParseError::Cause::tooDeep);
  }
}

// The text opens with a UTF-8 byte order mark and a space, both of which must be skipped before
// the root.
TEST(JsonParser, ReadsValuesInOrderWithTextsDecodedAndNumbersAsWritten) {
  const std::string text =
      "\xEF\xBB\xBF {\"z\": [true, false, null, -0, 1E+2, 0.10, 123456789012345678901234567890],"
      " \"a\": \"\\u00e9\\ud83d\\ude00\\n\\/\xC3\xA9\", \"\": {}, \"e\": []}";
  for (std::size_t step : {SIZE_MAX, std::size_t{1}, std::size_t{5}}) {
    // Made anew in each round, since an input that has been read to its end has nothing more to
    // give.
    TrickleInput input(text, step);
    const Document document = parse(input);
    const Value& root = document.root();
    ASSERT_EQ(root.size(), 4u);
    // Members keep the order of the text: `z` stays ahead of `a`, where sorting would swap them.
    EXPECT_EQ(root.members()[0].key(), "z");
    EXPECT_EQ(root.members()[1].key(), "a");
    EXPECT_EQ(root.members()[3].key(), "e");
    const Value& list = *root.find("z");
    EXPECT_TRUE(list[0].boolean());
    // Checks the kind as well, so that a value that is no boolean cannot pass for false.
    EXPECT_TRUE(list[1].isBoolean() && !list[1].boolean());
    EXPECT_TRUE(list[2].isNull());
    EXPECT_EQ(list[3].text(), "-0");
    EXPECT_EQ(list[4].text(), "1E+2");
    EXPECT_EQ(list[5].text(), "0.10");
    // Thirty digits, more than a double or a 64-bit integer can hold exactly, so they survive only
    // if the text itself is kept.
    EXPECT_EQ(list[6].text(), "123456789012345678901234567890");
    EXPECT_EQ(root.find("a")->text(), "\xC3\xA9\xF0\x9F\x98\x80\n/\xC3\xA9");
    EXPECT_TRUE(root.find("")->isObject() && root.find("")->empty());
    // A key that is absent gives a null pointer, which tells it apart from a member holding an
    // empty value, such as the one under the empty key.
    EXPECT_EQ(root.find("missing"), nullptr);
  }
}

}  // namespace
}  // namespace feedsmith::json
