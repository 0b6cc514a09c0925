// Describing a failed parse; see parse_failure.h.
#include "source/parse_failure.h"

#include <algorithm>
#include <cstddef>

#include "util/unicode.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

constexpr std::string_view kLastRead = "last read: '";

// How many bytes the UTF-8 sequence led by `lead` has; 1 for ASCII and for bytes that lead none.
std::size_t sequenceSize(unsigned char lead) { return std::max<std::size_t>(unicode::utf8Lead(lead).size, 1); }

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `token` with a multi-byte character cut at its end completed from `following`, where those bytes continue it.
std::string completed(std::string_view token, std::string_view following) {
  std::string out(token);
  // The last lead byte, at most three bytes back.
  std::size_t back = 0;
  while (back < out.size() && back < 3 && isContinuation(out[out.size() - 1 - back])) ++back;
  if (back == out.size()) return out;
  std::size_t need = sequenceSize(static_cast<unsigned char>(out[out.size() - 1 - back]));
  if (need <= back + 1) return out;
  std::size_t missing = need - back - 1;
  if (following.size() < missing) return out;
  for (std::size_t i = 0; i < missing; ++i)
    if (!isContinuation(following[i])) return out;
  out.append(following.substr(0, missing));
  return out;
}

}  // namespace

TextPosition positionAfter(std::string_view text, std::size_t consumed) {
  TextPosition where;
  text = text.substr(0, std::min(consumed, text.size()));
  for (char c : text) {
    if (c == '\n') {
      ++where.line;
      where.column = 0;
    } else {
      ++where.column;
    }
  }
  return where;
}

std::string invalidJsonMessage(std::string_view reason, TextPosition where, std::string_view following) {
  std::string message(reason);
  if (std::size_t start = message.find(kLastRead); start != std::string::npos) {
    start += kLastRead.size();
    std::size_t end = message.find("'; expected ", start);
    if (end == std::string::npos) end = message.rfind('\'');
    if (end != std::string::npos && end >= start) {
      std::string token = completed(std::string_view(message).substr(start, end - start), following);
      message.replace(start, end - start, token);
    }
  }
  if (message.find(" at line ") == std::string::npos)
    message += " at line " + std::to_string(where.line) + ", column " + std::to_string(where.column);
  message = "The source file is not valid JSON: " + visibleText(message);
  if (message.back() != '.') message += '.';
  return message;
}

}  // namespace feedsmith
