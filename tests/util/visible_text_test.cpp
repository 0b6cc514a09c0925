// What a text from outside looks like once it is safe to print.
#include <gtest/gtest.h>

#include <string>

#include "util/visible_text.h"

namespace feedsmith {
namespace {

TEST(VisibleText, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain text, caf\u00e9, \u2705, \U0001F600, no\u00a0break",
       "plain text, caf\u00e9, \u2705, \U0001F600, no\u00a0break"},
      {"title\x1b]0;owned\x07 cleared\x1b[2J", "title\\x1B]0;owned\\x07 cleared\\x1B[2J"},
      {"two\nlines\r\tand tab", "two\\x0Alines\\x0D\\x09and tab"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b"
       "31m and \xc2\x85",
       "c1 \\u009B31m and \\u0085"},  // CSI and NEL, two bytes each in UTF-8
      {"lone \x9b and cut \xe2\x80", "lone \\x9B and cut \\xE2\\x80"},
      {"overlong \xc0\xaf, surrogate \xed\xa0\x80", "overlong \\xC0\\xAF, surrogate \\xED\\xA0\\x80"},
      {"back\\slash stays", "back\\slash stays"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(visibleText(c.text), c.shown);
    // Escaping what is already escaped changes nothing, so messages may pass through twice.
    EXPECT_EQ(visibleText(visibleText(c.text)), c.shown);
    // Piece by piece it is the same text, each escape whole and without a character.
    std::string joined;
    for (const VisiblePiece& piece : visiblePieces(c.text)) {
      joined += piece.shown;
      EXPECT_EQ(piece.shown.front() == '\\' && piece.shown.size() > 1, !piece.character) << piece.shown;
    }
    EXPECT_EQ(joined, c.shown);
  }
  EXPECT_EQ(quotedText("a\nb"), "\"a\\x0Ab\"");
}

}  // namespace
}  // namespace feedsmith
