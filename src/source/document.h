// The document tree and its text form.
//
// A source document is held as an insertion-ordered JSON tree; `encode` in
// records.h builds one from a `Source` with its members in key-table order.
// This file renders a tree as text: in the tool's own layout (two-space
// indentation, "\n", `"key": value`, no final line break) or in the layout of
// a source someone else wrote (its indentation unit, line ends and spacing
// around ":"), each number that was kept as its text written as that text
// (parsing is document_parser.h). It also puts a value first in an array.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "formats/json/value.h"
#include "source/document_parser.h"
#include "source/records.h"

namespace feedsmith {

// How a document lays out what it holds. A single-line (minified) layout has no line end and no indentation.
struct TextStyle {
  std::string lineEnd = "\n";     // empty for a single-line layout
  std::string indentUnit = "  ";  // one level of indentation: spaces or tabs
  std::string colon = ": ";       // between a key and its value, with the spacing around it
  std::string afterComma;         // the spacing after a comma in a single-line layout

  bool singleLine() const { return lineEnd.empty(); }
};

// Writes to a stream that throws its own write errors (exceptions on badbit):
// text as it is, keys and values rendered in one style.
class DocumentWriter {
 public:
  DocumentWriter(std::ostream& out, TextStyle style);
  ~DocumentWriter();
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  const TextStyle& style() const;
  void text(std::string_view bytes);
  // A member's name, quoted and escaped.
  void key(const std::string& name);
  // A value whose first line continues the current one and whose further lines start with `indent`,
  // the nested ones one unit deeper each. DocumentError for a text that is not UTF-8.
  void value(const Json& node, std::string_view indent);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The tool's own layout: indent 2, UTF-8 as is, strict UTF-8 check, no final line break; a number kept as
// text as it was read.
std::string renderDocument(const Json& tree);
// The same text written to `out`, which should throw its own write errors (exceptions on badbit).
void renderDocument(const Json& tree, std::ostream& out);
// A value of the JSON layer in the same layout (verify shows values in its findings so).
std::string renderDocument(const json::Value& value);
Json insertAtFront(Json array, Json value);

}  // namespace feedsmith
