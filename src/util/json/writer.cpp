// The writer; see writer.h.
#include "util/json/writer.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "util/errors.h"
#include "util/unicode.h"

namespace feedsmith::json {
namespace {

// A threshold, not a limit: the check comes after an append, so one long string can carry the
// buffer past it.
constexpr std::size_t kFlushAt = std::size_t{256} * 1024;

[[noreturn]] void notUtf8(std::string_view text, std::size_t at) {
  static const char digits[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(text[at]);
  throw FormatError("invalid UTF-8 byte at index " + std::to_string(at) + ": 0x" + digits[byte >> 4] +
                    digits[byte & 0xF]);
}

}  // namespace

Writer::Writer(Output& out, Layout layout) : out_(out), layout_(std::move(layout)) { buffer_.reserve(kFlushAt); }

Writer::~Writer() {
  // What a failed write left is not written; a successful one flushed already.
  if (std::uncaught_exceptions() == 0) {
    // An exception leaving a destructor would end the program, so a failed write is swallowed
    // here; callers that must learn of it call flush() first, as render() does.
    try {
      flush();
    } catch (...) {
    }
  }
}

void Writer::flush() {
  if (buffer_.empty()) return;
  out_.write(buffer_);
  // Cleared only once write() has returned, so the bytes stay buffered if it throws.
  buffer_.clear();
}

void Writer::text(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushAt) flush();
}

void appendString(std::string& out, std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // the start of the run not yet copied
  // Bytes that need no escape are copied in runs: for a"b the quote at index 1 appends a, then \",
  // and plain moves to 2 so that the append after the loop adds b. When notUtf8() throws, out
  // keeps what was appended before.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // A whole sequence is stepped over and stays in the current run, to be copied unchanged.
      const std::size_t size = unicode::utf8SequenceSize(text, i);
      if (size == 0) notUtf8(text, i);
      i += size;
      continue;
    }
    out.append(text.substr(plain, i - plain));
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    plain = ++i;
  }
  out.append(text.substr(plain));
  out += '"';
}

void Writer::string(std::string_view text) {
  appendString(buffer_, text);
  if (buffer_.size() >= kFlushAt) flush();
}

void Writer::value(const Value& node, std::string_view indent) {
  // lineBreak_ has the old indent built into it, so it is emptied here for lineBreak() to rebuild.
  if (indent != indent_) {
    indent_ = std::string(indent);
    lineBreak_.clear();
  }
  value(node, 0u);
}

void Writer::value(const Value& node, unsigned depth) {
  switch (node.kind()) {
    case Kind::null: return text("null");
    case Kind::boolean: return text(node.boolean() ? "true" : "false");
    case Kind::number: return text(node.text());
    case Kind::string: return string(node.text());
    case Kind::array: {
      if (node.empty()) return text("[]");
      text("[");
      bool first = true;
      for (const Value& element : node.elements()) {
        // The comma goes before each element but the first, so none trails the last.
        lineBreak(depth + 1, !first);
        first = false;
        value(element, depth + 1);
      }
      lineBreak(depth, false);
      return text("]");
    }
    case Kind::object: {
      if (node.empty()) return text("{}");
      text("{");
      bool first = true;
      for (const Member& member : node.members()) {
        lineBreak(depth + 1, !first);
        first = false;
        string(member.key());
        text(layout_.colon);
        value(member.value, depth + 1);
      }
      lineBreak(depth, false);
      return text("}");
    }
  }
}

// The comma when another follows, the line end and the next line's indentation, in one append.
void Writer::lineBreak(unsigned depth, bool comma) {
  // Without line ends only the separator is left; after an opening bracket or before a closing one
  // nothing is written.
  if (layout_.singleLine()) {
    if (comma) {
      buffer_ += ',';
      buffer_ += layout_.afterComma;
    }
    return;
  }
  const std::size_t size = 1 + layout_.lineEnd.size() + indent_.size() + std::size_t{depth} * layout_.indentUnit.size();
  // lineBreak_ holds the comma, the line end, the indent and as many units as the deepest line so
  // far needed, so a shallower break is a prefix of it. With "\n", no indent and two-space units,
  // depth 2 gives 1 + 1 + 0 + 4 = 6: all 6 bytes with a comma, the last 5 without.
  if (lineBreak_.size() < size) {
    if (lineBreak_.empty()) lineBreak_ = "," + layout_.lineEnd + indent_;
    while (lineBreak_.size() < size) lineBreak_ += layout_.indentUnit;
  }
  text(std::string_view(lineBreak_).substr(comma ? 0 : 1, size - (comma ? 0 : 1)));
}

std::string render(const Value& node, const Layout& layout) {
  std::string text;
  StringOutput out(text);
  {
    Writer writer(out, layout);
    writer.value(node, std::string_view());
    writer.flush();
  }
  return text;
}

}  // namespace feedsmith::json
