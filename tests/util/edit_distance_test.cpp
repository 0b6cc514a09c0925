// Edit distances and the nearest name: the slips of typing each count as one
// edit, letter case is matched first, and nothing far is offered.
#include "util/edit_distance.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace feedsmith {
namespace {

TEST(EditDistance, CountsEachSlipOfTypingAsOneEdit) {
  const struct {
    const char* a;
    const char* b;
    std::size_t distance;
  } cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"new", "new", 0},
      {"--verison-date", "--version-date", 1},  // neighbours swapped
      {"updte", "update", 1},                   // one left out
      {"updaate", "update", 1},                 // one inserted
      {"vorify", "verify", 1},                  // one replaced
      {"ca", "abc", 3},                         // a swap is not edited again
      {"kitten", "sitting", 3},
      {"Notes", "notes", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(editDistance(c.a, c.b), c.distance);
    EXPECT_EQ(editDistance(c.b, c.a), c.distance);
  }
}

TEST(EditDistance, TheNearestNamePrefersLetterCaseThenTheFewestEdits) {
  const std::vector<std::string> identifiers = {"sh.calaba.CalSmoke", "sh.calaba.calsmoker", "com.example.notes"};
  const std::vector<std::string> commands = {"new", "update", "verify", "help"};
  const std::vector<std::string> shortOptions = {"-h", "-o"};
  const struct {
    const char* word;
    const std::vector<std::string>* candidates;
    std::optional<std::string> nearest;
  } cases[] = {
      // Equal but for case beats one edit away.
      {"sh.calaba.calsmoke", &identifiers, "sh.calaba.CalSmoke"},
      {"sh.calaba.CalSmoker", &identifiers, "sh.calaba.calsmoker"},
      {"com.example.ntoes", &identifiers, "com.example.notes"},
      // More than three edits is another app, however long the shared prefix.
      {"com.example.weather", &identifiers, std::nullopt},
      {"sh.calaba.CalSmoke", &identifiers, std::nullopt},  // a candidate itself
      {"nwe", &commands, "new"},
      {"vrify", &commands, "verify"},
      {"frobnicate", &commands, std::nullopt},
      {"x", &commands, std::nullopt},
      {"-o", &shortOptions, std::nullopt},  // half the word replaced is no slip
      {"--o", &shortOptions, "-o"},
      {"", &commands, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(nearestName(c.word, *c.candidates), c.nearest);
  }
  EXPECT_EQ(nearestName("abc", {}), std::nullopt);
}

}  // namespace
}  // namespace feedsmith
