// Where the containers of a parsed source stood in its text.
//
// An update edits the tree parsed from a file and writes it back over the
// file's own text (edited_document.h). Objects are matched to their original
// members by key; the elements of an array have no key, so the parser records,
// for every object or array that is an array element, the offset of its
// opening bracket, keyed by the container's storage, which the merge moves but
// never copies. A wrong match costs only layout, never content: what is copied
// from the text is always compared with the tree first.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "source/records.h"

namespace feedsmith {

// The storage of an object or array, which stays where it is while the value is moved; null for a scalar.
const void* containerStorage(const Json& value);

struct DocumentOrigins {
  std::vector<std::pair<std::uintptr_t, std::uint64_t>>
      elements;  // storage's address, offset of "{" or "["; sorted once parsed
  // The file as it was read, so that a file changed since is not taken for the text the tree came from.
  struct stat file {};

  void sort();
  void add(const Json& container, std::uint64_t offset);
  // The offset an array element started at, when it is one the parser read.
  std::optional<std::uint64_t> offsetOf(const Json& element) const;
};

}  // namespace feedsmith
