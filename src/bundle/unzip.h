// Unpacking the parts of an .ipa that the reader needs.
#pragma once

#include <filesystem>
#include <optional>

#include "util/byte_ranges.h"

namespace feedsmith {

// Extracts from the .ipa at `ipaPath` into the existing empty `directory` only
// the files we read (each bundle's Info.plist, main executable,
// embedded.mobileprovision and Assets.car (of the last two, only what their
// readers read; see unzip_executable.h and unzip_catalog.h), for the app and its extensions, and
// the archive's iTunesMetadata.plist beside the app bundle) and
// returns the path of the unpacked app bundle. Throws ArchiveError with a
// message that says what is wrong. A package downloaded with holes comes with
// the ranges it `kept`; reading any other byte throws NotKeptError
// (formats/zip/archive_file.h), and then only the whole package can answer.
std::filesystem::path unzipAppBundle(const std::filesystem::path& ipaPath, const std::filesystem::path& directory,
                                     std::optional<ByteRanges> kept = std::nullopt);

}  // namespace feedsmith
