// The document tree and its text form.
//
// A source document is held as an insertion-ordered JSON tree; `encode` in
// records.h builds one from a `Source` with its members in key-table order.
// This file renders a tree as two-space-indented UTF-8 text, each number that
// was kept as its text written as that text (parsing is document_parser.h),
// and puts a value first in an array.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "source/document_parser.h"
#include "source/records.h"

namespace feedsmith {

// Indent 2, UTF-8 as is, strict UTF-8 check, no final line break; a number kept as text as it was read.
std::string renderDocument(const Json& tree);
// The same text written to `out`, which should throw its own write errors (exceptions on badbit).
void renderDocument(const Json& tree, std::ostream& out);
Json insertAtFront(Json array, Json value);

}  // namespace feedsmith
