// Writing an edited source back over the text it was read from.
//
// A source someone else wrote is edited, not rewritten: the document is walked
// beside the file's original text, and every token, every run of white space
// and every bracket whose value the document still holds is copied as it was read
// (indentation, line ends, escapes, number spellings, spacing around ":", the
// final line break or its lack). Only a value that differs from the text, a
// member or element the text does not have, and the commas around them are
// rendered, in the layout of their neighbours (document.h). Nothing is copied
// without first being compared with the document, so the result always holds
// exactly the document.
#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "util/json/document.h"
#include "util/json/writer.h"

namespace feedsmith {

// Writes `document` to `out` over the original text in the open file `original`, which was `file` when the
// document was parsed from it (parseSourceForEditing), with the origins of its array elements recorded.
// Returns false when the text already says exactly what the document holds, and then what was written is that
// text. Throws DocumentError when the file is no longer the one that was parsed, FileError when it cannot be
// read, DocumentError as renderDocument does.
bool renderOverOriginal(const json::Document& document, const struct stat& file, int original,
                        const std::filesystem::path& pathForMessages, json::Output& out);

}  // namespace feedsmith
