// A file name made to fit the file system it is created on.
//
// A name taken from outside (an address's last segment) may be longer than a
// file system allows in one name (255 bytes on most), and creating the file
// then fails with "File name too long". Such a name is cut short, from the end
// of its stem, so that its extension stays (the readers look at it) and no
// UTF-8 sequence is split (the name stays valid text wherever it is shown).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace feedsmith {

// The longest name, in bytes, that the file system of `folder` takes; 255 when the system does not say.
std::size_t longestFileName(const std::filesystem::path& folder);

// `name` when it has at most `maxBytes` bytes; otherwise its stem cut short at
// a character boundary, followed by its extension (from its last ".", when the
// extension takes at most a quarter of `maxBytes`), in at most `maxBytes` bytes.
std::string fittedFileName(std::string_view name, std::size_t maxBytes);

}  // namespace feedsmith
