// Parsing JSON text into a Document: strict, streamed, exact about where it fails.
//
// The text is read from an Input in large chunks and never held whole: strings
// are decoded into the document's arena, numbers kept as their text, and every
// array or object is built on a scratch stack and copied into the arena once,
// exactly sized, when it closes. Nesting is bounded, a key that appears twice in
// one object is refused with its place (one of the two values would otherwise be
// lost when the document is written back), and UTF-8 is checked. A failure says
// where (line and column in bytes, as the bytes were read) and why, in the
// wording of the JSON library sources were read with before, so that what users
// and their scripts see does not change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith::json {

// The bytes a parse reads, front to back.
class Input {
 public:
  virtual ~Input() = default;
  // Up to `size` of the next bytes into `into`; 0 at the end.
  virtual std::size_t read(char* into, std::size_t size) = 0;
  // Up to `size` bytes from `offset` on, read already or not, for describing a failure.
  virtual std::string bytesAt(std::uint64_t offset, std::size_t size) = 0;
};

// Text held in memory.
class TextInput : public Input {
 public:
  explicit TextInput(std::string_view text) : text_(text) {}
  std::size_t read(char* into, std::size_t size) override;
  std::string bytesAt(std::uint64_t offset, std::size_t size) override;

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Why a parse failed, and where. Line and column count from 1, the column in bytes.
class ParseError : public std::runtime_error {
 public:
  enum class Cause {
    syntax,          // `reason` in the library's words ("syntax error while parsing value - invalid literal; ...")
    numberTooLarge,  // `reason` is "number overflow parsing '1e999'"; the place is the number's last byte
    repeatedKey,     // `key` twice in one object; `pointer` is the second's JSON pointer, the place its end
    tooDeep,         // a container opened past the depth allowed
    bytesAfterRoot,  // a NUL byte where the text should end, at the place given
  };

  ParseError(Cause why, std::string words, std::uint64_t atLine, std::uint64_t atColumn);

  Cause cause;
  std::string reason;
  std::uint64_t line;
  std::uint64_t column;
  std::string following;  // up to 4 bytes of the text after the point of failure
  std::string key;
  std::string pointer;
};

struct ParseOptions {
  std::size_t maxDepth = 512;  // containers open at once, the root's included
  bool recordOrigins = false;  // where each non-empty array element that is a container opened (Document::originOf)
};

// The one JSON value `input` holds, followed by nothing but white space (a UTF-8 byte-order mark before it is
// skipped). Throws ParseError, and whatever `input` throws.
Document parse(Input& input, const ParseOptions& options = {});
Document parse(std::string_view text, const ParseOptions& options = {});

}  // namespace feedsmith::json
