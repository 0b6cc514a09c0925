// The document tree: from records, to text, and a value put first in an array.
//
// The text form is what nlohmann writes at indent 2 with UTF-8 left as is.
// Parsing an existing document is document_parser's.
#include "source/document.h"

#include <array>
#include <cstddef>
#include <iomanip>
#include <string>
#include <string_view>
#include <utility>

#include "source/listing.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

// Copies, in key order, the members of `from` that the table names; members outside it are dropped.
template <std::size_t N>
Json inKeyOrder(const Json& from, const std::array<std::string_view, N>& keys) {
  Json ordered = Json::object();
  for (std::string_view key : keys) {
    auto member = from.find(key);
    if (member != from.end()) ordered[std::string(key)] = *member;
  }
  return ordered;
}

std::string asSentence(std::string text) {
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

}  // namespace

Json encodeSourceDocument(const Source& source) {
  const Json encoded = encode(source);
  Json result = inKeyOrder(encoded, Source::CodingKeys);

  const Json& apps = encoded["apps"];
  if (!apps.is_array() || apps.empty()) return result;

  // Only the first app and its first version are reordered: they are the ones
  // this tool has just built; the records never hold more.
  Json app = inKeyOrder(apps[0], App::CodingKeys);
  Json& versions = app["versions"];
  if (versions.is_array() && !versions.empty()) versions[0] = inKeyOrder(versions[0], AppVersion::CodingKeys);
  result["apps"][0] = std::move(app);
  return result;
}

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
