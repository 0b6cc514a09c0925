// What the user reads when the source file is not valid JSON.
//
// The parser's own reason is kept ("syntax error while parsing object key -
// invalid literal; last read: ..."), with two repairs: the text it last read
// stops at the byte that failed, which may be the first byte of a multi-byte
// character (a curly quote typed into a hand-edited file), so that character
// is completed from the bytes that follow, and the message is always valid
// UTF-8 with control characters visible; and a reason that carries no place
// (a number too large for a double) gets the line and column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feedsmith {

// Where parsing stopped; line and column count from 1, the column in bytes.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

// The position just after the first `consumed` bytes of `text`, as the parser counts it.
TextPosition positionAfter(std::string_view text, std::size_t consumed);

// The message of the DocumentError for a failed parse. `reason` is the parser's
// message without its "[json.exception...]" tag; `following` holds (at least)
// the few bytes of the file after the point of failure, empty at its end.
std::string invalidJsonMessage(std::string_view reason, TextPosition where, std::string_view following);

}  // namespace feedsmith
