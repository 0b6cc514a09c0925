// The document tree: from records, to text, from text, and two small helpers.
//
// The text form is what nlohmann writes at indent 2 with UTF-8 left as is. An
// existing document comes from the user's disk, so parsing is strict and its
// nesting is bounded: copying, comparing and dumping a tree recurse once per
// level, and a hostile file must not be able to exhaust the stack.
#include "source/document.h"

#include <algorithm>
#include <string>

#include "source/parse_failure.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

// Far deeper than any source needs (a source is five levels deep), far shallower
// than what recursion over the tree can survive.
constexpr int kMaxDocumentDepth = 512;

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

// "a number", "an object", "null": how a JSON value's kind reads in a sentence.
std::string describeKind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::string: return "a string";
    default: return "a number";
  }
}

// nlohmann's messages start with an identifier such as "[json.exception.parse_error.101] ".
std::string withoutExceptionTag(const char* what) {
  std::string message = what;
  if (message.rfind("[json.exception.", 0) == 0) {
    auto end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

// Reads a text only to learn where parsing stops: the tree parser reports a
// number too large for a double without its place.
class FailurePlace : public nlohmann::json_sax<Json> {
 public:
  std::size_t consumed = 0;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    consumed = position;
    return false;
  }
};

// The DocumentError for a text the parser refused with `error`.
DocumentError invalidJson(std::string_view text, const Json::exception& error) {
  std::size_t consumed = 0;
  if (const auto* syntax = dynamic_cast<const Json::parse_error*>(&error)) {
    consumed = syntax->byte;
  } else {
    FailurePlace place;
    Json::sax_parse(text, &place);
    consumed = place.consumed;
  }
  consumed = std::min(consumed, text.size());
  return DocumentError(invalidJsonMessage(withoutExceptionTag(error.what()), positionAfter(text, consumed),
                                          text.substr(consumed, 4)));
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

Json parseDocument(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    throw DocumentError("The source file is empty; it must hold a JSON object.");

  // The callback sees each container open at the depth of its parent, so the
  // outermost object is at depth 0.
  auto boundDepth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxDocumentDepth)
      throw DocumentError("The source file is nested more than " + std::to_string(kMaxDocumentDepth) +
                          " levels deep.");
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), boundDepth, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Json::exception& error) {  // parse_error, and out_of_range for a number past a double's range
    throw invalidJson(text, error);
  }
}

std::string stringMember(const Json& value, std::string_view key) {
  if (!value.is_object()) return {};
  auto member = value.find(key);
  if (member == value.end()) return {};
  if (!member->is_string())
    throw DocumentError("The \"" + std::string(key) + "\" member is " + describeKind(*member) + ", not a string.");
  return member->get<std::string>();
}

Json insertAtFront(Json array, Json value) {
  if (!array.is_array()) throw DocumentError("Cannot insert into " + describeKind(array) + "; an array is needed.");
  array.insert(array.begin(), std::move(value));
  return array;
}

}  // namespace feedsmith
