// The JSON layer's values: numbers read from their text.
#include "util/json/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "util/json/document.h"
#include "util/json/parser.h"

namespace feedsmith::json {
namespace {

// Checked while compiling: a field that makes Value larger than 16 bytes breaks the build, not a
// test run.
TEST(JsonValue, IsSmall) { static_assert(sizeof(Value) == 16); }

TEST(JsonValue, ReadsANumberFromItsText) {
  const struct {
    const char* text;
    // Decided by how the number is written, not by its value: `1e2` is 100 and still no integer,
    // because it has an exponent.
    bool integer;
    double value;
    // Empty when the text has a fraction or an exponent, or when the integer does not fit 64
    // signed bits.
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
    // The array puts the number through the parser as an element. The document stays in a variable
    // because `number` refers into it.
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

// The whole text must match: `01` fails for its leading zero and `1 ` for the space after it.
TEST(JsonValue, NumberTextIsExactlyOneJsonNumber) {
  for (const char* valid : {"0", "-0", "10", "1.5", "1e5", "1E-5", "-0.0e+0"})
    EXPECT_TRUE(isNumberText(valid)) << valid;
  for (const char* invalid : {"", "-", "01", "1.", ".5", "1e", "+1", "1e+", "0x1", "1 ", "NaN", "Infinity"})
    EXPECT_FALSE(isNumberText(invalid)) << invalid;
}

}  // namespace
}  // namespace feedsmith::json
