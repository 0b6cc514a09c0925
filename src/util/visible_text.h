// Text from outside (a package, a source file, a server, a path) made safe to print.
//
// A terminal acts on control characters: ESC starts sequences that set the
// window title or clear the screen, and a line break forges a line of our
// own. So every C0 control, DEL and C1 control is shown as an escape instead
// (\x1B, \x7F, \u009B), as is every byte that is not part of valid UTF-8, so
// what is printed is always valid UTF-8 and always the one line it claims to
// be. Everything else, non-ASCII text included, is kept as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feedsmith {

std::string visibleText(std::string_view text);

// `text` made visible and put in double quotes, for naming a thing in a message.
std::string quotedText(std::string_view text);

// visibleText(text) piece by piece, one piece for each character of `text`
// (or byte that is not UTF-8), for code that measures or cuts what is shown:
// an escape is one piece, never to be split.
struct VisiblePiece {
  std::string shown;
  std::optional<char32_t> character;  // none where `shown` is an escape
};
std::vector<VisiblePiece> visiblePieces(std::string_view text);

}  // namespace feedsmith
