// Version order (the listing's compareVersions): the pairs real sources and their pre-releases produce.
#include "source/listing.h"

#include <gtest/gtest.h>

#include <compare>
#include <string>

namespace feedsmith {
namespace {

TEST(VersionOrder, NumbersCompareAsNumbersAndLettersComeFirst) {
  // Plain text order would reverse two of these: "1.10" sorts before "1.9", and 'B' before 'a' in
  // "2.0a9" and "2.0B1".
  const struct {
    const char* older;
    const char* newer;
  } ordered[] = {
      {"1.9", "1.10"},     {"2.0b1", "2.0"},    {"2.0", "2.0.1"},     {"2.0b1", "2.0b2"},   {"2.0a9", "2.0B1"},
      {"v2.2.5", "2.2.6"}, {"beta", "0.1"},     {"1.0-rc1", "1.0"},   {"0.19.0", "0.23.0"}, {"9", "10"},
      {"1.0_1", "1.0.2"},  {"1.0 beta", "1.0"}, {"1.2.3", "1.2.3.1"},
  };
  for (const auto& c : ordered) {
    SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
    // Each pair is checked both ways round, so a comparison that answers less whatever the order
    // of its arguments fails.
    EXPECT_EQ(compareVersions(c.older, c.newer), std::weak_ordering::less);
    EXPECT_EQ(compareVersions(c.newer, c.older), std::weak_ordering::greater);
  }
  // Different spellings that must tie: a missing part counts as zero ("1.0" and "1.0.0"), and
  // leading zeros, a leading v, letter case and the choice of separator make no difference.
  const struct {
    const char* a;
    const char* b;
  } equal[] = {{"1.0", "1.0.0"},   {"v2.2.6", "2.2.6"}, {"V1", "1"}, {"01.002", "1.2"},
               {"2.0B1", "2.0b1"}, {"1-0", "1.0"},      {"", ""}};
  for (const auto& c : equal) {
    SCOPED_TRACE(std::string(c.a) + " = " + c.b);
    EXPECT_EQ(compareVersions(c.a, c.b), std::weak_ordering::equivalent);
  }
}

}  // namespace
}  // namespace feedsmith
