// Writing values as JSON text, in a layout, through a buffer straight to where the text goes.
//
// Strings are written as the library sources were written with before writes
// them: UTF-8 as it is, '"' and '\' escaped, the control characters as \b, \f,
// \n, \r, \t or \u00xx; a string that is not UTF-8 is refused. A number is its
// text. Containers are laid out in a Layout: its line end and indentation unit
// (none for a single line), its spacing around ":" and, on a single line, after
// ",". An empty container is "{}" or "[]".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/json/value.h"

namespace feedsmith::json {

struct Layout {
  std::string lineEnd = "\n";     // empty for a single-line layout
  std::string indentUnit = "  ";  // one level of indentation: spaces or tabs
  std::string colon = ": ";       // between a key and its value, with the spacing around it
  std::string afterComma;         // the spacing after a comma in a single-line layout

  bool singleLine() const { return lineEnd.empty(); }
};

// Where written text goes.
class Output {
 public:
  virtual ~Output() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringOutput : public Output {
 public:
  explicit StringOutput(std::string& text) : text_(text) {}
  void write(std::string_view bytes) override { text_.append(bytes); }

 private:
  std::string& text_;
};

// Text and values in one layout, buffered; what is buffered reaches the output on flush() or when the writer
// goes. A string that is not UTF-8 is a FormatError ("invalid UTF-8 byte at index 3: 0xFF").
class Writer {
 public:
  Writer(Output& out, Layout layout);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  const Layout& layout() const { return layout_; }
  void text(std::string_view bytes);
  // A string, quoted and escaped.
  void string(std::string_view text);
  // A value whose first line continues the current one and whose further lines start with `indent`, the
  // nested ones one unit deeper each.
  void value(const Value& node, std::string_view indent);
  void flush();

 private:
  void value(const Value& node, unsigned depth);
  void lineBreak(unsigned depth, bool comma);

  Output& out_;
  Layout layout_;
  std::string buffer_;
  std::string indent_;
  std::string lineBreak_;
};

// `text` quoted and escaped as the writer writes a string, appended to `out`; FormatError when it is not UTF-8.
void appendString(std::string& out, std::string_view text);

// `node` in `layout` with no indentation before its first line and no final line break.
std::string render(const Value& node, const Layout& layout = {});

}  // namespace feedsmith::json
