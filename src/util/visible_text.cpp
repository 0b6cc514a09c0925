// Escaping control characters for printing; see visible_text.h.
#include "util/visible_text.h"

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <utility>

#include "util/unicode.h"

namespace feedsmith {

namespace {

// The length of the valid UTF-8 sequence that starts `text`, or 0 when its first byte does not start one.
std::size_t sequenceLength(std::string_view text) {
  return static_cast<unsigned char>(text[0]) < 0x80 ? 1 : unicode::utf8SequenceSize(text, 0);
}

void appendEscape(std::string& out, const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

struct Piece {
  std::size_t length;  // bytes of the text it stands for
  bool escaped;
};

// Appends what is shown for the character (or stray byte) that starts `text` to `out`.
Piece appendPiece(std::string_view text, std::string& out) {
  std::size_t length = sequenceLength(text);
  auto lead = static_cast<unsigned char>(text[0]);
  if (length == 0) {
    appendEscape(out, "\\x%02X", lead);
    return {1, true};
  }
  if (lead < 0x20 || lead == 0x7F) {
    appendEscape(out, "\\x%02X", lead);
    return {length, true};
  }
  if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
    appendEscape(out, "\\u%04X", static_cast<unsigned char>(text[1]));  // U+0080 to U+009F
    return {length, true};
  }
  out.append(text.substr(0, length));
  return {length, false};
}

// The scalar value of a valid UTF-8 sequence of `length` bytes.
char32_t scalarOf(std::string_view sequence, std::size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = static_cast<unsigned char>(sequence[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return value;
}

}  // namespace

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) text.remove_prefix(appendPiece(text, out).length);
  return out;
}

std::vector<VisiblePiece> visiblePieces(std::string_view text) {
  std::vector<VisiblePiece> pieces;
  while (!text.empty()) {
    VisiblePiece piece;
    Piece shown = appendPiece(text, piece.shown);
    if (!shown.escaped) piece.character = scalarOf(text, shown.length);
    pieces.push_back(std::move(piece));
    text.remove_prefix(shown.length);
  }
  return pieces;
}

std::string quotedText(std::string_view text) { return "\"" + visibleText(text) + "\""; }

}  // namespace feedsmith
