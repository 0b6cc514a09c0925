// The JSON layer's arena: every allocation kept, blocks growing with the document.
#include "util/json/arena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace feedsmith::json {
namespace {

TEST(JsonArena, KeepsEveryAllocationAndGrowsInBlocks) {
  Arena arena;
  std::vector<std::string_view> texts;
  for (int i = 0; i < 100000; ++i) texts.push_back(arena.copy("text " + std::to_string(i)));
  void* large = arena.allocate(std::size_t{32} << 20);  // larger than any block: one of its own
  ASSERT_NE(large, nullptr);
  for (int i = 0; i < 100000; i += 9973) EXPECT_EQ(texts[static_cast<std::size_t>(i)], "text " + std::to_string(i));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arena.allocate(3)) % 8, 0u);
  // Blocks grow with the arena, so 1.5 MB of texts and 32 MiB take little more than that.
  EXPECT_LT(arena.capacity(), (std::size_t{32} << 20) + (std::size_t{4} << 20));
}

}  // namespace
}  // namespace feedsmith::json
