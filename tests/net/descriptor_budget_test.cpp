// The transfers at once that the descriptor limit leaves room for.
#include "net/descriptor_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <optional>

namespace feedsmith {
namespace {

TEST(DescriptorBudget, TransfersFitTheFreeDescriptors) {
  struct Case {
    std::size_t wanted;
    std::optional<std::size_t> free;
    std::size_t transfers;
  };
  const std::size_t reserve = kReservedDescriptors, each = kDescriptorsPerTransfer;
  for (const Case& c : {
           Case{50, std::nullopt, 50},             // no limit known: the setting
           Case{50, 100000, 50},                   // room to spare
           Case{50, reserve + 10 * each, 10},      // the room for ten
           Case{50, reserve + 10 * each + 1, 10},  // half a transfer's room is none
           Case{50, reserve, 1},                   // none left beyond the reserve: one at a time still
           Case{50, 0, 1}, Case{0, 100000, 1},     // a setting of 0 still downloads
       }) {
    SCOPED_TRACE(testing::Message() << c.wanted << " wanted, " << (c.free ? *c.free : 0) << " free");
    EXPECT_EQ(transfersWithin(c.wanted, c.free), c.transfers);
  }
}

TEST(DescriptorBudget, FreeDescriptorsFollowTheLimit) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lower = saved;
  lower.rlim_cur = 200;
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 200) GTEST_SKIP() << "the hard limit is below 200";
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
  std::optional<std::size_t> free = freeDescriptors();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(free.has_value());
  // The test runner itself holds a few: at least the three standard streams.
  EXPECT_LE(*free, 197u);
  EXPECT_GT(*free, 150u);
}

}  // namespace
}  // namespace feedsmith
