// Numbers written back with the text they were read with.
//
// The JSON library holds a number as a 64-bit integer or a double and writes it
// in its own spelling, so `-0`, `1e2`, `1.5E+3`, an integer beyond 64 bits or a
// fraction with more digits than a double holds would come out of an update
// changed. Such a number, and only such a one, is held in the tree as its text,
// in the one kind of value that JSON text never yields (binary, tagged with
// whether the text spells an integer); the renderer writes that text as it is.
// A number the library writes back unchanged stays the library's number.
//
// Whatever reads a number in a source asks here, so that a kept one counts as
// the number, and the kind of number, that its text spells.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/json/value.h"
#include "source/records.h"

namespace feedsmith {

// The tree's value for a number the parser read as `text`, `value` being its reading as a double:
// that value when the library writes it back as `text`, else the text itself.
Json numberReadAs(double value, std::string_view text);
// The number `text` (a JSON number) kept as it is spelled.
Json numberKeptAsText(std::string_view text);

// The text of a number kept as text; empty for every other value.
std::string_view keptNumberText(const Json& value);

// Whether `value` is a number, an integer: those the library holds and those kept as text.
bool isNumber(const Json& value);
bool isInteger(const Json& value);

// A number's value as a double (a kept one as the library reads its text); 0 for what is not a number.
double numberValue(const Json& value);
// An integer's value when it fits in 64 signed bits; nothing for a larger one or what is not an integer.
std::optional<std::int64_t> integerValue(const Json& value);

// The same over the JSON layer's values, where every number is its text: a number, an integer (its text
// spells one), its value as a double, its value when a 64-bit integer.
inline bool isNumber(const json::Value& value) { return value.isNumber(); }
inline bool isInteger(const json::Value& value) { return value.isInteger(); }
inline double numberValue(const json::Value& value) { return value.numberValue(); }
inline std::optional<std::int64_t> integerValue(const json::Value& value) { return value.integerValue(); }

// Whether `text` (a JSON number) is one the library writes back as it is, and so holds as a number rather
// than as its text.
bool libraryKeepsSpelling(std::string_view text);

// Whether two values are equal as the tree compares them: strings byte for byte, containers member by
// member in order, and numbers by value where the library holds both as numbers (1 equals 1.0), by their
// text where it holds both as text, never where it holds one of each.
bool sameValue(const json::Value& a, const json::Value& b);

}  // namespace feedsmith
