// Documents: their values and edits; see document.h.
#include "util/json/document.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "util/errors.h"

namespace feedsmith::json {
namespace {

void requireKind(const Value& value, Kind kind, const char* what) {
  if (value.kind() != kind) throw FormatError(std::string("A JSON edit needs ") + what + ".");
}

void requirePosition(std::size_t position, std::size_t size) {
  if (position > size) throw FormatError("A JSON edit names a position past the end.");
}

// Compares a record with a bare pointer, as lower_bound needs. std::less orders pointers into
// unrelated blocks consistently, which a plain `<` does not promise.
bool storageBefore(const std::pair<const void*, std::uint64_t>& a, const void* b) { return std::less<>()(a.first, b); }

}  // namespace

void Document::setOrigins(std::vector<std::pair<const void*, std::uint64_t>> origins) {
  // The lookups below are binary searches, so this order has to hold from here on; carryOrigin()
  // keeps it when it moves a record.
  std::sort(origins.begin(), origins.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  origins_ = std::move(origins);
}

std::optional<std::uint64_t> Document::originOf(const Value& value) const {
  const void* storage = value.storage();
  if (storage == nullptr) return std::nullopt;
  auto found = std::lower_bound(origins_.begin(), origins_.end(), storage, storageBefore);
  // lower_bound gives the first record not below `storage`, which may belong to another container,
  // so only an exact match counts.
  if (found == origins_.end() || found->first != storage) return std::nullopt;
  return found->second;
}

// A container that grew is the same container in new storage: its origin goes with it.
void Document::carryOrigin(const void* from, const void* to) {
  if (from == nullptr || origins_.empty()) return;
  auto found = std::lower_bound(origins_.begin(), origins_.end(), from, storageBefore);
  if (found == origins_.end() || found->first != from) return;
  // The offset is read out first because erasing invalidates `found`; the new place is then
  // searched in the shortened vector, which keeps it sorted.
  const std::uint64_t offset = found->second;
  origins_.erase(found);
  origins_.insert(std::lower_bound(origins_.begin(), origins_.end(), to, storageBefore), {to, offset});
}

Value Document::number(std::string_view text) {
  if (!isNumberText(text)) throw FormatError("\"" + std::string(text) + "\" is not a JSON number.");
  return Value::numberIn(arena_.copy(text));
}

Value Document::number(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits
  // and `error` needs no test.
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return Value::numberIn(arena_.copy(std::string_view(digits, static_cast<std::size_t>(end - digits))));
}

Value Document::array(std::span<const Value> elements) {
  auto* storage = static_cast<Value*>(arena_.allocate(elements.size() * sizeof(Value)));
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!elements.empty()) std::memcpy(static_cast<void*>(storage), elements.data(), elements.size() * sizeof(Value));
  return Value::arrayIn(storage, elements.size());
}

Value Document::object(std::span<const Member> members) {
  auto* storage = static_cast<Member*>(arena_.allocate(members.size() * sizeof(Member)));
  if (!members.empty()) std::memcpy(static_cast<void*>(storage), members.data(), members.size() * sizeof(Member));
  return Value::objectIn(storage, members.size());
}

// Recursion over the value's own nesting, which a parse bounds.
Value Document::copy(const Value& value) {
  switch (value.kind()) {
    case Kind::null:
    case Kind::boolean: return value;
    case Kind::string: return string(value.text());
    case Kind::number: return Value::numberIn(arena_.copy(value.text()));
    case Kind::array: {
      std::vector<Value> elements;
      elements.reserve(value.size());
      // Children are copied first and gathered in a temporary vector, so array() allocates the
      // container once, at its exact size.
      for (const Value& element : value.elements()) elements.push_back(copy(element));
      return array(elements);
    }
    case Kind::object: {
      std::vector<Member> members;
      members.reserve(value.size());
      for (const Member& entry : value.members()) members.push_back(Member{string(entry.key()), copy(entry.value)});
      return object(members);
    }
  }
  return Value();
}

// The storage handed out here is the arena's own, allocated writable: only the node's view of it is const.
Value* Document::find(Value& object, std::string_view key) {
  requireKind(object, Kind::object, "an object");
  auto* members = static_cast<Member*>(const_cast<void*>(object.data_));
  // The first match wins. The slot points into the current storage: insert() moves the object to
  // new storage, and a write through an older slot then no longer reaches it.
  for (std::size_t i = 0; i < object.size_; ++i)
    if (members[i].key() == key) return &members[i].value;
  return nullptr;
}

Value& Document::element(Value& array, std::size_t index) {
  requireKind(array, Kind::array, "an array");
  // An index equal to the size is refused here, while requirePosition() lets it pass as the place
  // to append.
  if (index >= array.size_) throw FormatError("A JSON edit names a position past the end.");
  return static_cast<Value*>(const_cast<void*>(array.data_))[index];
}

void Document::set(Value& object, std::string_view key, Value value) {
  if (Value* slot = find(object, key)) {
    *slot = value;
    return;
  }
  // find() has already refused anything but an object and found no such key, so appending cannot
  // repeat one.
  insert(object, object.size(), key, value);
}

void Document::insert(Value& object, std::size_t position, std::string_view key, Value value) {
  requireKind(object, Kind::object, "an object");
  requirePosition(position, object.size_);
  const std::size_t size = object.size_;
  const Member added = member(key, value);
  auto* storage = static_cast<Member*>(arena_.allocate((size + 1) * sizeof(Member)));
  const auto* old = static_cast<const Member*>(object.data_);
  // With 3 members and position 1, one member is copied to slot 0, the new one goes to slot 1 and
  // the other two to slots 2 and 3. The size tests also keep memcpy off the null storage of an
  // empty parsed object.
  if (position > 0) std::memcpy(static_cast<void*>(storage), old, position * sizeof(Member));
  storage[position] = added;
  if (position < size)
    std::memcpy(static_cast<void*>(storage + position + 1), old + position, (size - position) * sizeof(Member));
  // Has to precede the assignment below, which replaces the old storage pointer that the record is
  // looked up by.
  carryOrigin(object.data_, storage);
  object = Value::objectIn(storage, size + 1);
}

bool Document::erase(Value& object, std::string_view key) {
  requireKind(object, Kind::object, "an object");
  auto* members = static_cast<Member*>(const_cast<void*>(object.data_));
  for (std::size_t i = 0; i < object.size_; ++i) {
    if (members[i].key() != key) continue;
    // Later members move down one slot within overlapping memory, hence memmove. Removing index 1
    // of 3 moves one member; removing the last moves zero bytes. The storage stays the same, so an
    // origin record still matches.
    std::memmove(static_cast<void*>(members + i), members + i + 1, (object.size_ - i - 1) * sizeof(Member));
    --object.size_;
    return true;
  }
  return false;
}

void Document::insertElement(Value& array, std::size_t position, Value value) {
  requireKind(array, Kind::array, "an array");
  requirePosition(position, array.size_);
  const std::size_t size = array.size_;
  auto* storage = static_cast<Value*>(arena_.allocate((size + 1) * sizeof(Value)));
  const auto* old = static_cast<const Value*>(array.data_);
  if (position > 0) std::memcpy(static_cast<void*>(storage), old, position * sizeof(Value));
  storage[position] = value;
  if (position < size)
    std::memcpy(static_cast<void*>(storage + position + 1), old + position, (size - position) * sizeof(Value));
  carryOrigin(array.data_, storage);
  array = Value::arrayIn(storage, size + 1);
}

void Document::eraseElement(Value& array, std::size_t position) {
  requireKind(array, Kind::array, "an array");
  // This also keeps the count below from wrapping: with size 0 and position 0, `size_ - position -
  // 1` would be a huge unsigned number.
  if (position >= array.size_) throw FormatError("A JSON edit names a position past the end.");
  auto* elements = static_cast<Value*>(const_cast<void*>(array.data_));
  std::memmove(static_cast<void*>(elements + position), elements + position + 1,
               (array.size_ - position - 1) * sizeof(Value));
  --array.size_;
}

}  // namespace feedsmith::json
