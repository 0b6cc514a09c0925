// Where parsed containers stood; see document_origins.h.
#include "source/document_origins.h"

#include <algorithm>

namespace feedsmith {

// Finds where a parsed container opened in the text by the address of its storage. Entries are
// added, then sorted once, and only then looked up, because the lookup is a binary search.
const void* containerStorage(const Json& value) {
  if (value.is_object()) return &value.get_ref<const Json::object_t&>();
  if (value.is_array()) return &value.get_ref<const Json::array_t&>();
  return nullptr;
}

void DocumentOrigins::add(const Json& container, std::uint64_t offset) {
  elements.emplace_back(reinterpret_cast<std::uintptr_t>(containerStorage(container)), offset);
}

void DocumentOrigins::sort() { std::sort(elements.begin(), elements.end()); }

std::optional<std::uint64_t> DocumentOrigins::offsetOf(const Json& element) const {
  const void* storage = containerStorage(element);
  if (storage == nullptr) return std::nullopt;
  const auto address = reinterpret_cast<std::uintptr_t>(storage);
  // Offset 0 sorts before any other for the same address. With entries (100, 7) and (200, 9), both
  // 150 and 200 land on the second, hence the address check.
  auto found = std::lower_bound(elements.begin(), elements.end(), std::pair<std::uintptr_t, std::uint64_t>(address, 0));
  if (found == elements.end() || found->first != address) return std::nullopt;
  return found->second;
}

}  // namespace feedsmith
