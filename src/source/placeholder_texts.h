// The texts this tool writes where a package and the options say nothing.
// The import writes them and verify warns about them, so both read them here.
#pragma once

namespace feedsmith {

inline constexpr const char* kUnknownDeveloper = "Unknown Developer";
inline constexpr const char* kPlaceholderAppDescription = "My amazing app description.";

}  // namespace feedsmith
