// The texts and addresses this tool writes where a package and the options
// say nothing. The import writes them and verify warns about them, so both
// read them here.
#pragma once

#include <string>

#include "build_settings.h"

namespace feedsmith {

inline constexpr const char* kUnknownDeveloper = "Unknown Developer";
inline constexpr const char* kPlaceholderAppDescription = "My amazing app description.";
inline constexpr const char* kDefaultVersionDescription = "Bug fixes and improvements.";

// What every placeholder icon and screenshot address starts with.
inline std::string placeholderImagePrefix() { return std::string(settings::kPlaceholderImageBase) + "/"; }

// What every placeholder download address starts with; the package's file name follows.
inline std::string placeholderDownloadPrefix() {
  std::string base = settings::kPlaceholderDownloadBase;
  if (base.empty() || base.back() != '/') base.push_back('/');
  return base;
}

}  // namespace feedsmith
