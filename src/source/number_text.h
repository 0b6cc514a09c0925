// Numbers and the text they are written as.
//
// The JSON layer keeps every number as the text it was read with, so a number
// we do not own is written back byte for byte. What a number we write is
// spelled as, and which spellings the JSON library sources were once read
// with would have written back unchanged (so that two values compare as they
// always did), is said here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json/value.h"

namespace feedsmith {

// A value of the JSON layer, where every number is its text: a number, an integer (its text spells one), its
// value as a double, its value when a 64-bit integer.
inline bool isNumber(const json::Value& value) { return value.isNumber(); }
inline bool isInteger(const json::Value& value) { return value.isInteger(); }
inline double numberValue(const json::Value& value) { return value.numberValue(); }
inline std::optional<std::int64_t> integerValue(const json::Value& value) { return value.integerValue(); }

// How a double we write is spelled: its shortest digits, fixed from 1e-4 up to 1e15 (".0" after an integral
// one), else d.ddde+XX, as the JSON library sources were once written with spelled it.
std::string doubleText(double value);

// Whether `text` (a JSON number) is one the library writes back as it is, and so holds as a number rather
// than as its text.
bool libraryKeepsSpelling(std::string_view text);

// Whether two values are equal as the tree compares them: strings byte for byte, containers member by
// member in order, and numbers by value where the library holds both as numbers (1 equals 1.0), by their
// text where it holds both as text, never where it holds one of each.
bool sameValue(const json::Value& a, const json::Value& b);

}  // namespace feedsmith
