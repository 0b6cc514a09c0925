// The document tree: to text, and a value put first in an array.
//
// The text form is what nlohmann writes when pretty-printing with UTF-8 left as
// is, in the style asked for (its indentation unit, line end and spacing around
// ":"), except that a number kept as its text (number_text.h) is written as that
// text. So the containers are walked here, and every string and every other
// scalar is handed to nlohmann's own serializer: its escapes, its spelling of
// numbers and its strict UTF-8 check stay the library's. The serializer is the
// library's internal class, the one its dump() uses; its public face cannot
// write one value at a given indentation. Parsing is document_parser's.
#include "source/document.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/detail/output/output_adapters.hpp>
#include <nlohmann/detail/output/serializer.hpp>

#include "formats/json/writer.h"
#include "source/listing.h"
#include "source/number_text.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

std::string asSentence(std::string text) {
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

class Renderer {
 public:
  Renderer(nlohmann::detail::output_adapter_t<char> out, TextStyle style)
      : out_(out), scalars_(std::move(out), ' ', Json::error_handler_t::strict), style_(std::move(style)) {}

  const TextStyle& style() const { return style_; }

  // `node` with its further lines starting with `indent`.
  void value(const Json& node, std::string_view indent) {
    if (indent != indent_) {
      indent_ = std::string(indent);
      lineBreak_.clear();
    }
    value(node, 0u);
  }

  void key(const std::string& name) {
    key_.get_ref<std::string&>() = name;  // reuses the key's buffer, no allocation per member
    scalars_.dump(key_, false, false, 0);
  }

  void write(std::string_view text) { out_->write_characters(text.data(), text.size()); }

 private:
  void value(const Json& node, unsigned depth) {
    switch (node.type()) {
      case Json::value_t::object: return object(node.get_ref<const Json::object_t&>(), depth);
      case Json::value_t::array: return array(node.get_ref<const Json::array_t&>(), depth);
      case Json::value_t::binary: {
        const std::string_view text = keptNumberText(node);
        if (!text.empty()) return write(text);
        break;
      }
      default: break;
    }
    scalars_.dump(node, false, false, 0);
  }

  void object(const Json::object_t& members, unsigned depth) {
    if (members.empty()) return write("{}");
    write("{");
    bool first = true;
    for (const auto& [name, member] : members) {
      lineBreak(depth + 1, /*comma=*/!first);
      first = false;
      key(name);
      write(style_.colon);
      value(member, depth + 1);
    }
    lineBreak(depth, /*comma=*/false);
    write("}");
  }

  void array(const Json::array_t& elements, unsigned depth) {
    if (elements.empty()) return write("[]");
    write("[");
    bool first = true;
    for (const Json& element : elements) {
      lineBreak(depth + 1, /*comma=*/!first);
      first = false;
      value(element, depth + 1);
    }
    lineBreak(depth, /*comma=*/false);
    write("]");
  }

  // The comma after a member when another follows, the line end and the next line's indentation, in one write.
  void lineBreak(unsigned depth, bool comma) {
    if (style_.singleLine()) {
      if (comma) {
        write(",");
        write(style_.afterComma);
      }
      return;
    }
    const std::size_t size = 1 + style_.lineEnd.size() + indent_.size() + std::size_t{depth} * style_.indentUnit.size();
    if (lineBreak_.size() < size) {
      if (lineBreak_.empty()) lineBreak_ = "," + style_.lineEnd + indent_;
      while (lineBreak_.size() < size) lineBreak_ += style_.indentUnit;
    }
    out_->write_characters(lineBreak_.data() + (comma ? 0 : 1), size - (comma ? 0 : 1));
  }

  nlohmann::detail::output_adapter_t<char> out_;
  nlohmann::detail::serializer<Json> scalars_;
  TextStyle style_;
  Json key_ = std::string();
  std::string indent_;
  std::string lineBreak_;
};

template <typename Step>
void reportingTypeErrors(Step&& step) {
  try {
    step();
  } catch (const Json::type_error& error) {
    throw DocumentError(asSentence("The source cannot be written: " + withoutExceptionTag(error.what())));
  }
}

void render(const Json& tree, nlohmann::detail::output_adapter_t<char> out) {
  reportingTypeErrors([&] { Renderer(std::move(out), TextStyle{}).value(tree, std::string_view()); });
}

}  // namespace

std::string renderDocument(const Json& tree) {
  std::string text;
  render(tree, nlohmann::detail::output_adapter<char>(text));
  return text;
}

void renderDocument(const Json& tree, std::ostream& out) { render(tree, nlohmann::detail::output_adapter<char>(out)); }

std::string renderDocument(const json::Value& value) {
  try {
    return json::render(value);
  } catch (const FormatError& error) {
    throw DocumentError(asSentence("The source cannot be written: " + std::string(error.what())));
  }
}

struct DocumentWriter::State {
  State(std::ostream& out, TextStyle style) : renderer(nlohmann::detail::output_adapter<char>(out), std::move(style)) {}
  Renderer renderer;
};

DocumentWriter::DocumentWriter(std::ostream& out, TextStyle style)
    : state_(std::make_unique<State>(out, std::move(style))) {}
DocumentWriter::~DocumentWriter() = default;

const TextStyle& DocumentWriter::style() const { return state_->renderer.style(); }
void DocumentWriter::text(std::string_view bytes) { state_->renderer.write(bytes); }
void DocumentWriter::key(const std::string& name) {
  reportingTypeErrors([&] { state_->renderer.key(name); });
}
void DocumentWriter::value(const Json& node, std::string_view indent) {
  reportingTypeErrors([&] { state_->renderer.value(node, indent); });
}

Json insertAtFront(Json array, Json value) {
  if (!array.is_array()) throw DocumentError("Cannot insert into " + describeKind(array) + "; an array is needed.");
  array.insert(array.begin(), std::move(value));
  return array;
}

}  // namespace feedsmith
