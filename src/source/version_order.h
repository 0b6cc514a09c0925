// How two version texts compare: the one order in which a source lists its
// versions, newest first.
//
// A leading "v" or "V" is ignored. The text splits into runs of digits and runs
// of other characters; separators (".", "-", "_", space) only divide. Digit
// runs compare as numbers, and a missing trailing number counts as 0 ("1.0"
// equals "1.0.0"). Where one version has letters and the other a number or
// nothing more, the one with letters is earlier, so a pre-release comes first
// ("2.0b1" before "2.0" before "2.0.1"). Two letter runs compare as text,
// ignoring case. A version without any digit is older than one with a digit.
#pragma once

#include <compare>
#include <string_view>

namespace feedsmith {

// less: `a` is the older version.
std::strong_ordering compareVersions(std::string_view a, std::string_view b);

}  // namespace feedsmith
