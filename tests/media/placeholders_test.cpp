// Placeholder image addresses: their shape, the sizes written into them, and
// seeds that make the address invalid.
#include "media/placeholders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "build_settings.h"

namespace feedsmith {
namespace {

std::string base() { return settings::kPlaceholderImageBase; }

TEST(PlaceholderImageURL, ComposesSeedAndWholeNumberSizes) {
  const struct {
    std::string seed;
    double width;
    double height;
    std::string path;
  } cases[] = {
      {"com.example.app", 512, 512, "/seed/com.example.app/512/512"},
      {"com.example.app_2", 1284, 2778, "/seed/com.example.app_2/1284/2778"},
      // Real sizes are cut to their integer part, never rounded.
      {"s", 12.99, 7.2, "/seed/s/12/7"},
      {"s", 0.4, 0, "/seed/s/0/0"},
      // The seed goes in unescaped; whatever still parses is kept as it is.
      {"Mixed-Case~1", 1, 2, "/seed/Mixed-Case~1/1/2"},
      {"a%20b", 1, 2, "/seed/a%20b/1/2"},
      {"a/b", 1, 2, "/seed/a/b/1/2"},
      {"id#frag", 1, 2, "/seed/id#frag/1/2"},
      {"", 3, 4, "/seed//3/4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(placeholderImageURL(c.seed, c.width, c.height), base() + c.path);
  }
}

TEST(PlaceholderImageURL, NothingWhenTheTextIsNotAValidAddress) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::string seed;
    double width;
    double height;
  } cases[] = {
      {"com.example app", 512, 512},  // space
      {"a#b#c", 512, 512},            // a second fragment mark
      {"100%", 512, 512},             // a bare percent sign
      {"{id}", 512, 512},
      {"caf\xc3\xa9", 512, 512},  // non-ASCII
      {std::string("a\0b", 3), 512, 512},
      {"ok", -1, 512},  // no unsigned decimal form
      {"ok", 512, nan},
      {"ok", std::numeric_limits<double>::infinity(), 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    EXPECT_EQ(placeholderImageURL(c.seed, c.width, c.height), std::nullopt);
  }
}

TEST(PlaceholderScreenshots, ThreeNumberedSeedsFromTheLowerCaseIdentifier) {
  std::vector<Screenshot> shots = placeholderScreenshots("Com.Example.App");
  ASSERT_EQ(shots.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const Screenshot& shot = shots[n - 1];
    EXPECT_EQ(shot.imageURL, base() + "/seed/com.example.app_" + std::to_string(n) + "/1284/2778");
    EXPECT_EQ(shot.width, 1284);
    EXPECT_EQ(shot.height, 2778);
  }
}

TEST(PlaceholderScreenshots, AnIdentifierThatBreaksTheAddressGivesNone) {
  EXPECT_TRUE(placeholderScreenshots("com.example app").empty());
  EXPECT_TRUE(placeholderScreenshots("\xc3\x84pp").empty());  // lower-cased to a non-ASCII seed
  // One '#' is a fragment and parses: all three are made.
  EXPECT_EQ(placeholderScreenshots("com.example#x").size(), 3u);
}

}  // namespace
}  // namespace feedsmith
