// A JSON document: the arena its values live in, its root, and the edits made to it.
//
// Whatever a document holds, and whatever is made with it, is stored in its own
// arena, so a value stays valid exactly as long as its document: texts are
// copied in, a value from another document is copied in whole (copy()), and the
// edits below write only to storage the document owns. A container that grows
// is copied, at its new size, into the arena (the old storage goes with the
// arena); one that shrinks keeps its storage, so an element or member keeps
// where it is stored when another is removed.
//
// A parsed document may also know where each container that is an array
// element opened in its text (ParseOptions::recordOrigins): arrays have no keys,
// so that is how a writer that keeps the text's layout pairs their elements
// with the text again. The record is keyed by the container's storage, which a
// value keeps while it is moved between slots and which an edit that grows the
// container carries to its new storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json/arena.h"
#include "util/json/value.h"

namespace feedsmith::json {

class Document {
 public:
  Document() = default;
  Document(Arena arena, Value root) : arena_(std::move(arena)), root_(root) {}

  const Value& root() const { return root_; }
  // The root for edits; the values under it are edited through the functions below.
  Value& root() { return root_; }
  void setRoot(Value root) { root_ = root; }
  Arena& arena() { return arena_; }

  // Where a container opened in the parsed text (the offset of its "{" or "["), for an array element the
  // parser recorded; nothing for a scalar, an empty container or one made or copied since.
  std::optional<std::uint64_t> originOf(const Value& value) const;
  // The parser's records, (storage, offset) in any order.
  void setOrigins(std::vector<std::pair<const void*, std::uint64_t>> origins);

  // New values, stored in this document.
  Value string(std::string_view text) { return Value::stringIn(arena_.copy(text)); }
  // `text` must be a JSON number (isNumberText); FormatError otherwise.
  Value number(std::string_view text);
  Value number(std::int64_t value);
  // Containers of values of this document.
  Value array(std::span<const Value> elements);
  Value object(std::span<const Member> members);
  Member member(std::string_view key, Value value) { return Member{string(key), value}; }
  // `value`, of any document, copied whole into this one.
  Value copy(const Value& value);

  // Edits of an object or array of this document (FormatError for a value of another kind), reached from
  // root() through find() and element(), which hand out the slot a value is stored in.
  Value* find(Value& object, std::string_view key);
  Value& element(Value& array, std::size_t index);
  // The member `key` set to `value`: in place where the object has it, else appended.
  void set(Value& object, std::string_view key, Value value);
  // A member inserted before the one at `position` (at most the object's size); a key the object has
  // already is the caller's to avoid.
  void insert(Value& object, std::size_t position, std::string_view key, Value value);
  // The first member named `key` removed; false when there is none.
  bool erase(Value& object, std::string_view key);
  // An element inserted before the one at `position` (at most the array's size), or removed.
  void insertElement(Value& array, std::size_t position, Value value);
  void eraseElement(Value& array, std::size_t position);

 private:
  void carryOrigin(const void* from, const void* to);

  Arena arena_;
  Value root_;
  std::vector<std::pair<const void*, std::uint64_t>> origins_;  // sorted by storage
};

}  // namespace feedsmith::json
