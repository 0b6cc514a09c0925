// Writing an edited source back over the text it was read from.
//
// A source someone else wrote is edited, not rewritten: the tree is walked
// beside the file's original text, and every token, every run of white space
// and every bracket whose value the tree still holds is copied as it was read
// (indentation, line ends, escapes, number spellings, spacing around ":", the
// final line break or its lack). Only a value that differs from the text, a
// member or element the text does not have, and the commas around them are
// rendered, in the layout of their neighbours (document.h). Nothing is copied
// without first being compared with the tree, so the result always holds
// exactly the tree.
#pragma once

#include <filesystem>
#include <ostream>

#include "source/document_origins.h"
#include "source/records.h"

namespace feedsmith {

// Writes `tree` to `out` over the original text in the open file `original`, the one `origins` were taken
// from. Returns false when the text already says exactly what the tree holds, and then what was written is
// that text. When the file is no longer the one that was parsed, the tree is rendered in the tool's own
// layout. Throws FileError when the file cannot be read, DocumentError as renderDocument does.
bool renderOverOriginal(const Json& tree, const DocumentOrigins& origins, int original,
                        const std::filesystem::path& pathForMessages, std::ostream& out);

}  // namespace feedsmith
