// A second, minimal look at a zip's central directory, for what libzip hides.
#pragma once

#include <filesystem>

namespace feedsmith {

// True when an entry name in the central directory holds a NUL byte. libzip
// replaces such bytes with spaces, so this reads the raw records itself. It is
// advisory: a directory it cannot follow counts as "no", and libzip remains
// the judge of whether the archive is readable at all.
bool centralDirectoryHasNulInName(const std::filesystem::path& path);

}  // namespace feedsmith
