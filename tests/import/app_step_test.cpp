// The file name derived from an app's name.
#include "import/app_step.h"

#include <gtest/gtest.h>

namespace feedsmith {
namespace {

TEST(DerivedFileName, LowerCasesAndJoinsAtSpacesTabsAndSlashes) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"My Cool App", "my_cool_app_source.json"},
      {"AC/DC Live", "ac_dc_live_source.json"},
      {"", "_source.json"},
      {"Two  Spaces", "two__spaces_source.json"},
      {" Leading", "_leading_source.json"},
      {"Tab\tSeparated", "tab_separated_source.json"},
      {"Line\nBreak", "line\nbreak_source.json"},  // line breaks do not split
      {"No\xC2\xA0"
       "Break",
       "no_break_source.json"},                             // U+00A0 is a space separator
      {"Ideo\xE3\x80\x80Space", "ideo_space_source.json"},  // U+3000 too
      {"\xC3\x89"
       "COLE",
       "\xC3\xA9"
       "cole_source.json"},  // non-ASCII letters are lower-cased
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(derivedFileName(c.name), c.file);
  }
}

}  // namespace
}  // namespace feedsmith
