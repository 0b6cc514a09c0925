// Which entries of a package the unpacking reads (unzip.cpp), as names.
//
// The unpacking picks, per bundle (the app under Payload/, and each extension
// in the app's extension folders), its Info.plist, the executable its
// Info.plist names, its embedded.mobileprovision and its Assets.car, and the
// package's iTunesMetadata.plist at the root. `mayBeUnpacked` is the same
// choice made from a name alone, before any Info.plist is known, for a
// download that leaves out what will never be read: it keeps every plain
// top-level file of a bundle that could be its executable. It must never
// leave out less than it should; a wrong guess the other way (an executable
// named with a dot) only costs reading the whole package after all.
#pragma once

#include <array>
#include <string_view>

namespace feedsmith {

inline constexpr std::string_view kPayloadFolder = "Payload/";
inline constexpr std::string_view kAppSuffix = ".app";
inline constexpr std::string_view kExtensionSuffix = ".appex";
inline constexpr std::array<std::string_view, 2> kExtensionFolders = {"PlugIns", "Extensions"};
inline constexpr std::string_view kInfoPlistName = "Info.plist";
inline constexpr std::string_view kProfileName = "embedded.mobileprovision";
inline constexpr std::string_view kAssetCatalogName = "Assets.car";

// True for a folder name that is a bundle's: a plain file name ending in
// `suffix` ("Notes.app" for ".app") with something before it.
bool isBundleFolder(std::string_view folder, std::string_view suffix);

// False only for an entry the unpacking can never read, whatever the bundles' Info.plist files say.
bool mayBeUnpacked(std::string_view entryName);

}  // namespace feedsmith
