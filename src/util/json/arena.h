// Storage for a parsed document: taken in large blocks, freed all at once.
//
// A source of 50,000 apps holds millions of values; allocating each on its own
// and tearing them down one by one cost a third of a parse. Here values, their
// members and their texts are carved from blocks, and the blocks go when the
// arena does. Nothing in an arena has a destructor to run.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace feedsmith::json {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&&) noexcept = default;
  Arena& operator=(Arena&&) noexcept = default;

  // `bytes` of storage aligned for any value the layer keeps (8 bytes); never null, even for 0 bytes.
  void* allocate(std::size_t bytes) { return take(bytes, 8); }
  // A copy of `text` in the arena.
  std::string_view copy(std::string_view text);

  // What the arena holds from the system, in bytes.
  std::size_t capacity() const { return capacity_; }

 private:
  void* take(std::size_t bytes, std::size_t alignment);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace feedsmith::json
