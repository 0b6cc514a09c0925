// The document tree: to text, and a value put first in an array.
//
// The text form is what nlohmann writes at indent 2 with UTF-8 left as is,
// except that a number kept as its text (number_text.h) is written as that
// text. So the containers are walked here, and every string and every other
// scalar is handed to nlohmann's own serializer: its escapes, its spelling of
// numbers and its strict UTF-8 check stay the library's. The serializer is the
// library's internal class, the one its dump() uses; its public face cannot
// write one value at a given indentation. Parsing is document_parser's.
#include "source/document.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/detail/output/output_adapters.hpp>
#include <nlohmann/detail/output/serializer.hpp>

#include "source/listing.h"
#include "source/number_text.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

constexpr unsigned kIndentStep = 2;

std::string asSentence(std::string text) {
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

class Renderer {
 public:
  explicit Renderer(nlohmann::detail::output_adapter_t<char> out)
      : out_(out), scalars_(std::move(out), ' ', Json::error_handler_t::strict) {}

  void value(const Json& node, unsigned indent) {
    switch (node.type()) {
      case Json::value_t::object: return object(node.get_ref<const Json::object_t&>(), indent);
      case Json::value_t::array: return array(node.get_ref<const Json::array_t&>(), indent);
      case Json::value_t::binary: {
        const std::string_view text = keptNumberText(node);
        if (!text.empty()) return write(text);
        break;
      }
      default: break;
    }
    scalars_.dump(node, true, false, kIndentStep, indent);
  }

 private:
  void object(const Json::object_t& members, unsigned indent) {
    if (members.empty()) return write("{}");
    write("{");
    bool first = true;
    for (const auto& [name, member] : members) {
      lineBreak(indent + kIndentStep, /*comma=*/!first);
      first = false;
      key_.get_ref<std::string&>() = name;  // reuses the key's buffer, no allocation per member
      scalars_.dump(key_, false, false, 0);
      write(": ");
      value(member, indent + kIndentStep);
    }
    lineBreak(indent, /*comma=*/false);
    write("}");
  }

  void array(const Json::array_t& elements, unsigned indent) {
    if (elements.empty()) return write("[]");
    write("[");
    bool first = true;
    for (const Json& element : elements) {
      lineBreak(indent + kIndentStep, /*comma=*/!first);
      first = false;
      value(element, indent + kIndentStep);
    }
    lineBreak(indent, /*comma=*/false);
    write("]");
  }

  void write(std::string_view text) { out_->write_characters(text.data(), text.size()); }

  // The comma after a member when another follows, the line break and the next line's indentation, in one write.
  void lineBreak(unsigned indent, bool comma) {
    if (lineBreak_.size() < 2 + std::size_t{indent}) lineBreak_.resize(2 + std::size_t{indent} * 2, ' ');
    out_->write_characters(lineBreak_.data() + (comma ? 0 : 1), indent + (comma ? 2 : 1));
  }

  nlohmann::detail::output_adapter_t<char> out_;
  nlohmann::detail::serializer<Json> scalars_;
  Json key_ = std::string();
  std::string lineBreak_ = ",\n" + std::string(64, ' ');
};

void render(const Json& tree, nlohmann::detail::output_adapter_t<char> out) {
  try {
    Renderer(std::move(out)).value(tree, 0);
  } catch (const Json::type_error& error) {
    throw DocumentError(asSentence("The source cannot be written: " + withoutExceptionTag(error.what())));
  }
}

}  // namespace

std::string renderDocument(const Json& tree) {
  std::string text;
  render(tree, nlohmann::detail::output_adapter<char>(text));
  return text;
}

void renderDocument(const Json& tree, std::ostream& out) { render(tree, nlohmann::detail::output_adapter<char>(out)); }

Json insertAtFront(Json array, Json value) {
  if (!array.is_array()) throw DocumentError("Cannot insert into " + describeKind(array) + "; an array is needed.");
  array.insert(array.begin(), std::move(value));
  return array;
}

}  // namespace feedsmith
