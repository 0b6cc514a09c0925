// Replacing a file so that a reader sees the old bytes or the new ones, never a mix.
#pragma once

#include <filesystem>

#include "source/document_origins.h"
#include "source/records.h"

namespace feedsmith {

// Renders `tree` as renderDocument does into a temporary file beside `target`, flushes it to disk,
// renames it over the target and flushes the directory. A replaced file keeps its permission bits,
// and its owner, group and extended attributes where the process may set them; a new one gets
// 0666 less the umask. When `target` is a symbolic link, the file it points to is replaced. Throws
// FileError, and renderDocument's DocumentError; the temporary file never outlives a failure.
void writeDocumentTree(const Json& tree, const std::filesystem::path& target);
// An edited source written over its original text in the open file `original` (edited_document.h), the
// replacement made the same way. Returns false, and leaves the file untouched (its bytes and its modification
// time), when the text already says what the tree holds.
bool writeEditedDocumentTree(const Json& tree, const DocumentOrigins& origins, int original,
                             const std::filesystem::path& target);

}  // namespace feedsmith
