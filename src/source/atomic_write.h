// Replacing a file so that a reader sees the old bytes or the new ones, never a mix.
#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

// Renders `tree` as renderDocument does into a temporary file beside `target`, flushes it to disk,
// renames it over the target and flushes the directory. A replaced file keeps its permission bits,
// and its owner, group and extended attributes where the process may set them; a new one gets
// 0666 less the umask. When `target` is a symbolic link, the file it points to is replaced. Throws
// FileError, and renderDocument's DocumentError; the temporary file never outlives a failure.
void writeDocumentTree(const json::Value& tree, const std::filesystem::path& target);
// An edited source written over its original text in the open file `original`, which was `parsed` when it
// was read (edited_document.h), the replacement made the same way. Returns false, and leaves the file
// untouched (its bytes and its modification time), when the text already says what the document holds.
bool writeEditedDocumentTree(const json::Document& document, const struct stat& parsed, int original,
                             const std::filesystem::path& target);

}  // namespace feedsmith
