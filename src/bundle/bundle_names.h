// Names taken from a bundle's Info.plist or an archive, checked before they become paths.
#pragma once

#include <string>
#include <string_view>

namespace feedsmith {

// App Store copies carry this at the archive's root; it is unpacked beside the app bundle.
inline constexpr std::string_view kITunesMetadataFileName = "iTunesMetadata.plist";

// True for a single, plain file-name component: not empty, not "." or "..",
// without '/', '\\' or NUL. CFBundleExecutable must be one of these before we
// look for the executable, so a hostile Info.plist cannot point outside its bundle.
inline bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace feedsmith
