// The JSON layer's values: numbers read from their text, and values built into a document.
#include "formats/json/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "formats/json/parser.h"
#include "formats/json/writer.h"
#include "util/errors.h"

namespace feedsmith::json {
namespace {

TEST(JsonValue, IsSmall) { static_assert(sizeof(Value) == 16); }

TEST(JsonValue, ReadsANumberFromItsText) {
  const struct {
    const char* text;
    bool integer;
    double value;
    std::optional<std::int64_t> integerValue;
  } cases[] = {
      {"0", true, 0, 0},
      {"-0", true, -0.0, 0},
      {"1284", true, 1284, 1284},
      {"-9223372036854775808", true, -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", true, 9223372036854775808.0, std::nullopt},  // past 64 signed bits
      {"1.5E+3", false, 1500, std::nullopt},
      {"1e2", false, 100, std::nullopt},
      {"0.1", false, 0.1, std::nullopt},
      {"1e-400", false, 0, std::nullopt},  // below a double's range: 0, as strtod reads it
      {"-1e-400", false, -0.0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Document document = parse(std::string("[") + c.text + "]");
    const Value& number = document.root()[0];
    EXPECT_TRUE(number.isNumber());
    EXPECT_EQ(number.text(), c.text);
    EXPECT_EQ(number.isInteger(), c.integer);
    EXPECT_EQ(number.numberValue(), c.value);
    EXPECT_EQ(number.integerValue(), c.integerValue);
  }
  EXPECT_EQ(Value().numberValue(), 0);
  EXPECT_EQ(Value::boolean(true).integerValue(), std::nullopt);
}

TEST(JsonValue, NumberTextIsExactlyOneJsonNumber) {
  for (const char* valid : {"0", "-0", "10", "1.5", "1e5", "1E-5", "-0.0e+0"})
    EXPECT_TRUE(isNumberText(valid)) << valid;
  for (const char* invalid : {"", "-", "01", "1.", ".5", "1e", "+1", "1e+", "0x1", "1 ", "NaN", "Infinity"})
    EXPECT_FALSE(isNumberText(invalid)) << invalid;
}

TEST(JsonDocument, BuildsValuesThatLiveInItsArena) {
  Document document;
  std::vector<Member> members;
  {
    // What the values are made from may go; the document holds copies.
    std::string name = "Notes", key = "name";
    members.push_back({document.string(key), document.string(name)});
  }
  members.push_back({document.string("size"), document.number(std::int64_t{-42})});
  members.push_back({document.string("ratio"), document.number("1.50")});
  const Value list[] = {Value::boolean(false), Value(), document.string("\"q\"")};
  members.push_back({document.string("list"), document.array(list)});
  members.push_back({document.string("empty"), document.object({})});
  document.setRoot(document.object(members));
  EXPECT_EQ(render(document.root(), Layout{"", "", ":", ""}),
            R"({"name":"Notes","size":-42,"ratio":1.50,"list":[false,null,"\"q\""],"empty":{}})");
  EXPECT_THROW(document.number("1."), FormatError);

  // A moved document keeps its values where they were.
  const void* storage = document.root().storage();
  Document moved = std::move(document);
  EXPECT_EQ(moved.root().storage(), storage);
  EXPECT_EQ(moved.root().find("name")->text(), "Notes");
}

TEST(JsonArena, KeepsEveryAllocationAndGrowsInBlocks) {
  Arena arena;
  std::vector<std::string_view> texts;
  for (int i = 0; i < 100000; ++i) texts.push_back(arena.copy("text " + std::to_string(i)));
  void* large = arena.allocate(std::size_t{32} << 20);  // larger than any block: one of its own
  ASSERT_NE(large, nullptr);
  for (int i = 0; i < 100000; i += 9973) EXPECT_EQ(texts[static_cast<std::size_t>(i)], "text " + std::to_string(i));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arena.allocate(3)) % 8, 0u);
  // Blocks grow with the arena, so 1.5 MB of texts and 32 MiB take little more than that.
  EXPECT_LT(arena.capacity(), (std::size_t{32} << 20) + (std::size_t{4} << 20));
}

}  // namespace
}  // namespace feedsmith::json
