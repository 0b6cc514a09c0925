// A JSON value as the layer holds it: a 16-byte node over storage its document owns.
//
// A node is its kind, a length and a pointer: a string's decoded UTF-8, a
// number's text exactly as it was written (so a number we do not own is written
// back byte for byte, whatever a double would make of it), an array's elements
// or an object's members in the order they came. Nodes are plain values, copied
// freely; what they point to lives in a Document's arena (document.h) and goes
// with it, so a node is only ever used while its document is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace feedsmith::json {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

struct Member;

class Value {
 public:
  Value() = default;  // null

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::null; }
  bool isBoolean() const { return kind_ == Kind::boolean; }
  bool isNumber() const { return kind_ == Kind::number; }
  bool isString() const { return kind_ == Kind::string; }
  bool isArray() const { return kind_ == Kind::array; }
  bool isObject() const { return kind_ == Kind::object; }

  // A boolean's value; false for every other kind.
  bool boolean() const { return kind_ == Kind::boolean && flags_ != 0; }
  // A string's decoded text, a number's text as written; empty for every other kind.
  std::string_view text() const {
    return kind_ == Kind::string || kind_ == Kind::number ? std::string_view(static_cast<const char*>(data_), size_)
                                                          : std::string_view();
  }
  // Whether a number's text spells an integer (no fraction, no exponent).
  bool isInteger() const { return kind_ == Kind::number && flags_ != 0; }
  // A number read as a double (the nearest one; an underflow reads as 0); 0 for what is not a number.
  double numberValue() const;
  // An integer's value when it fits in 64 signed bits; nothing for a larger one or what is not an integer.
  std::optional<std::int64_t> integerValue() const;

  // Elements of an array, members of an object; empty for every other kind.
  std::span<const Value> elements() const {
    return kind_ == Kind::array ? std::span<const Value>(static_cast<const Value*>(data_), size_)
                                : std::span<const Value>();
  }
  std::span<const Member> members() const;
  // How many elements or members; 0 for a scalar.
  std::size_t size() const { return kind_ == Kind::array || kind_ == Kind::object ? size_ : 0; }
  bool empty() const { return size() == 0; }
  // The element at `index`, which must be below size().
  const Value& operator[](std::size_t index) const { return elements()[index]; }
  // The first member named `key` of an object; null for none or for what is not an object.
  const Value* find(std::string_view key) const;

  // Where the storage of a container is: stable while the node is copied or moved, and different for every
  // container that is not empty, so that it can name a container of a parsed text; null for an empty one.
  const void* storage() const { return kind_ == Kind::array || kind_ == Kind::object ? data_ : nullptr; }

  // Nodes over storage that is already in an arena; see Document for making them.
  static Value boolean(bool value) { return Value(Kind::boolean, nullptr, 0, value ? 1 : 0); }
  static Value stringIn(std::string_view text) { return Value(Kind::string, text.data(), checkedSize(text.size()), 0); }
  // `text` must be a JSON number.
  static Value numberIn(std::string_view text);
  static Value arrayIn(const Value* elements, std::size_t count) {
    return Value(Kind::array, elements, checkedSize(count), 0);
  }
  static Value objectIn(const Member* members, std::size_t count) {
    return Value(Kind::object, members, checkedSize(count), 0);
  }

 private:
  friend class Document;  // edits the storage it owns

  Value(Kind kind, const void* data, std::uint32_t size, std::uint8_t flags)
      : data_(data), size_(size), kind_(kind), flags_(flags) {}
  static std::uint32_t checkedSize(std::size_t size);

  const void* data_ = nullptr;
  std::uint32_t size_ = 0;
  Kind kind_ = Kind::null;
  std::uint8_t flags_ = 0;  // a boolean's value; whether a number spells an integer
};

struct Member {
  Value name;  // a string
  Value value;

  std::string_view key() const { return name.text(); }
};

inline std::span<const Member> Value::members() const {
  return kind_ == Kind::object ? std::span<const Member>(static_cast<const Member*>(data_), size_)
                               : std::span<const Member>();
}

// Whether `text` is one JSON number token, exactly.
bool isNumberText(std::string_view text);

}  // namespace feedsmith::json
