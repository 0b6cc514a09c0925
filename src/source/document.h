// A source document as text, in the tool's own layout.
//
// A source document is a JSON document (util/json/); `encode` in records.h
// builds one from a `Source` with its members in key-table order. It is
// written in the tool's own layout (two-space indentation, "\n",
// `"key": value`, no final line break), every number as its text, and a text
// that is not UTF-8 is refused in the source's words (parsing is
// document_parser.h; writing an edit over a file's own layout is
// edited_document.h).
#pragma once

#include <string>

#include "util/errors.h"
#include "util/json/value.h"
#include "util/json/writer.h"

namespace feedsmith {

// `value` in the tool's layout. DocumentError for a text that is not UTF-8.
std::string renderDocument(const json::Value& value);
// The same text written to `out`, which throws its own write errors.
void renderDocument(const json::Value& value, json::Output& out);

// The writer's FormatError (a text that is not UTF-8) in the source's words: "The source cannot be written:
// invalid UTF-8 byte at index 3: 0xFF.".
DocumentError unwritableSource(const FormatError& error);

}  // namespace feedsmith
