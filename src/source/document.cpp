// The document tree: to text, and a value put first in an array.
//
// The text form is what nlohmann writes at indent 2 with UTF-8 left as is.
// Parsing an existing document is document_parser's.
#include "source/document.h"

#include <iomanip>
#include <string>
#include <string_view>
#include <utility>

#include "source/listing.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

std::string asSentence(std::string text) {
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

}  // namespace

std::string renderDocument(const Json& tree) {
  try {
    return tree.dump(2, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::type_error& error) {
    throw DocumentError(asSentence("The source cannot be written: " + withoutExceptionTag(error.what())));
  }
}

void renderDocument(const Json& tree, std::ostream& out) {
  try {
    // The stream form of dump(2, ' ', false, strict): indent from the width, UTF-8 as is, strict check.
    out << std::setw(2) << std::setfill(' ') << tree;
  } catch (const Json::type_error& error) {
    throw DocumentError(asSentence("The source cannot be written: " + withoutExceptionTag(error.what())));
  }
}

Json insertAtFront(Json array, Json value) {
  if (!array.is_array()) throw DocumentError("Cannot insert into " + describeKind(array) + "; an array is needed.");
  array.insert(array.begin(), std::move(value));
  return array;
}

}  // namespace feedsmith
