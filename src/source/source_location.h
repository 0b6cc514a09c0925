// The path of a source file as the system reaches it.
//
// A path such as "pub/../source.json" names, for the system, the file beside the
// folder that the link "pub" points to, not the one beside "pub"; taken apart as
// text it would name another file. So nothing here rewrites a path lexically:
// the folder is resolved by the system and the name is kept as it is.
#pragma once

#include <filesystem>

namespace feedsmith {

// `path` (absolute) with its folder resolved to the real folder it reaches; a final "." or ".."
// is resolved with it. `path` itself when the folder does not exist, so that opening the file
// reports that.
std::filesystem::path reachedPath(const std::filesystem::path& path);

}  // namespace feedsmith
