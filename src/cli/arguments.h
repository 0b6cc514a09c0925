// Preparing a command's arguments before CLI11 reads them.
//
// CLI11 takes the word after a value option as its value even when that word is
// another option (`--name --subtitle x` would name the source "--subtitle"), it
// reads `--name=` as "no value here, take the next word", and it splits a
// list value written as "[a,b]". We want a value option to take the next word
// unless that word is an option, `--opt=` to be the empty text, and every
// screenshot value to stay one value. So each value is handed over explicitly:
// every value option is followed by exactly one marked value (repeated
// `--app-screenshots` values become one option per value), or by a marker that
// says the value is missing, which the option's callback reports in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.h"

namespace feedsmith {

// Stands where a value option has no value.
inline constexpr std::string_view kMissingValue = "\x1E";

// True for words the parser reads as options: "--x...", "-x..." (not "-", not a negative number), "--".
bool looksLikeOption(std::string_view word);

// The arguments after the command's name, rewritten as described above. Words
// after "--" are copied unchanged; so is everything that is not a value option.
std::vector<std::string> normalizeArguments(const std::vector<std::string>& args,
                                            const std::vector<OptionDefinition>& valueOptions);

// The value as the user typed it (the mark removed).
std::string unmarkValue(std::string_view value);

}  // namespace feedsmith
