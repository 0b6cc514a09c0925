// How far apart two words are, and the one of several a mistyped word most likely meant.
//
// For the "did you mean" of a mistyped option, command or bundle identifier.
// The distance counts the edits a typing slip makes: a character inserted,
// left out or replaced, and two neighbours swapped (`--verison-date` is one
// edit from `--version-date`).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feedsmith {

// The optimal string alignment distance between `a` and `b`, in bytes.
std::size_t editDistance(std::string_view a, std::string_view b);

// The candidate `word` most likely meant: one that differs from it only in ASCII letter case, else the
// nearest (letter case not counted) within a third of the word's length, at least one edit and at most
// three (identifiers share long prefixes, and more than three edits is another word), and fewer than half
// its length (`-o` is not a slip for `-h`); of equally near
// ones the nearer with letter case counted, then the first. None when `word` is itself a candidate
// or nothing is near.
std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace feedsmith
