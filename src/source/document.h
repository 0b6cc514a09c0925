// The document tree and its text form.
//
// A source document is held as an insertion-ordered JSON tree. This file turns a
// `Source` into such a tree with its members in the fixed key order, renders a
// tree as two-space-indented UTF-8 text (parsing is document_parser.h), and puts a value first in an array.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "source/document_parser.h"
#include "source/records.h"

namespace feedsmith {

// The source object, its first app and that app's first version carry their members in key-table order.
Json encodeSourceDocument(const Source& source);
// Indent 2, UTF-8 as is, strict UTF-8 check, no final line break.
std::string renderDocument(const Json& tree);
// The same text written to `out`, which should throw its own write errors (exceptions on badbit).
void renderDocument(const Json& tree, std::ostream& out);
Json insertAtFront(Json array, Json value);

}  // namespace feedsmith
