// Names cut to fit a file system: the extension stays, no character is split,
// and a name that fits is left as it is.
#include "util/file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

std::string times(int count, const std::string& text) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

TEST(FittedFileName, KeepsTheExtensionAndWholeCharacters) {
  const struct {
    const char* name;
    std::string given;
    std::size_t maxBytes;
    std::string fitted;
  } cases[] = {
      {"fits", "App.ipa", 255, "App.ipa"},
      {"exactly fits", times(251, "a") + ".ipa", 255, times(251, "a") + ".ipa"},
      {"ASCII stem cut", times(300, "a") + ".ipa", 255, times(251, "a") + ".ipa"},
      // 251 bytes are left for the stem: 125 two-byte characters, not 125 and a half.
      {"two-byte characters", times(200, "\u00e9") + ".ipa", 255, times(125, "\u00e9") + ".ipa"},
      // 4-byte emoji: 251 / 4 = 62 whole, three bytes of the 63rd left out.
      {"four-byte characters", times(100, "\U0001F600") + ".ipa", 255, times(62, "\U0001F600") + ".ipa"},
      {"last dot is the extension", times(300, "a") + ".tar.ipa", 255, times(251, "a") + ".ipa"},
      {"no extension", times(300, "\u00e9"), 255, times(127, "\u00e9")},
      {"an extension too long to keep", "a." + times(300, "b"), 255, "a." + times(253, "b")},
      {"a leading dot is no extension", "." + times(300, "b"), 10, "." + times(9, "b")},
      // No character is longer than four bytes: past three bytes given back, these are not UTF-8.
      {"not UTF-8", times(300, "\x80") + ".ipa", 255, times(248, "\x80") + ".ipa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fitted = fittedFileName(c.given, c.maxBytes);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_LE(fitted.size(), c.maxBytes);
  }
}

TEST(FittedFileName, TheLongestNameIsTheFileSystems) {
  testing::TestDir dir;
  EXPECT_GE(longestFileName(dir.path()), 14u);  // the least POSIX allows
  EXPECT_EQ(longestFileName(dir / "missing"), 255u);
}

}  // namespace
}  // namespace feedsmith
