// Outside text as a terminal shows it, measured and cut in columns.
//
// A line that is wider than its terminal wraps, and a line redrawn in place
// then leaves its first part behind at every redraw. So text meant to fit is
// measured in the columns it takes, not in bytes or characters: a wide (CJK)
// character takes two, a combining mark none, and an escape that visibleText
// writes for a control takes one per letter. Text is only ever cut between
// user-perceived characters, so neither a UTF-8 sequence nor an escape like
// \x1B is split, and a mark stays on its letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feedsmith {

// The columns that visibleText(text) takes.
std::size_t terminalColumns(std::string_view text);

// The longest start of visibleText(text) that fits in `columns`.
std::string startWithin(std::string_view text, std::size_t columns);

// visibleText(text) when it fits in `columns`; otherwise its start and its end
// around "…", in at most `columns` (so that a file keeps its extension).
std::string shortenedWithin(std::string_view text, std::size_t columns);

}  // namespace feedsmith
