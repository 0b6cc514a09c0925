// The parser; see parser.h.
//
// One pass over a window of the input, refilled as it runs out. The hot paths
// (white space, a string of plain bytes, a number) work on the window's bytes
// directly, eight at a time where they can; whatever reaches the window's end or
// needs decoding takes the byte-at-a-time path. Containers are built on two
// scratch stacks (elements, members) that every level shares, so a value's
// storage is allocated once, at its exact size.
//
// Failures are worded and placed as the library sources were parsed with before
// words and places them: its context ("object key", "array", ...), its token
// names, the column just after the byte that failed (or one past the end), and
// "last read" holding the bytes since the last string or number began.
#include "util/json/parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/json/arena.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "util/unicode.h"

namespace feedsmith::json {
namespace {

constexpr std::size_t kWindow = std::size_t{256} * 1024;
// Up to this many members a scan finds a repeated key faster than a hash set.
constexpr std::size_t kKeysScannedLinearly = 16;
// Keys up to this long are kept once per document, in a table of this many.
constexpr std::size_t kLongestSharedKey = 32;
constexpr std::size_t kSharedKeys = 1024;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Where a token stands, for the wording of a failure there.
struct Context {
  const char* name;         // "value", "object key", ...
  const char* expected;     // what an unexpected token is told was expected
  bool expectedOnLexError;  // whether a malformed token is told so too
};

constexpr Context kValue{"value", "'[', '{', or a literal", false};
constexpr Context kObjectKey{"object key", "string literal", true};
constexpr Context kSeparator{"object separator", "':'", true};
constexpr Context kObject{"object", "'}'", true};
constexpr Context kArray{"array", "']'", true};
constexpr Context kEnd{"value", "end of input", true};

const char* const kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                       "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                       "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

std::string hex4(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 0xF];
  return out;
}

std::string controlMessage(unsigned c) {
  std::string message =
      "invalid string: control character U+" + hex4(c) + " (" + kControlNames[c] + ") must be escaped to \\u" + hex4(c);
  const char* shortForm = c == 0x08   ? "\\b"
                          : c == 0x09 ? "\\t"
                          : c == 0x0A ? "\\n"
                          : c == 0x0C ? "\\f"
                          : c == 0x0D ? "\\r"
                                      : nullptr;
  if (shortForm != nullptr) message += std::string(" or ") + shortForm;
  return message;
}

// Bytes of a message's "last read": control characters shown as <U+XXXX>.
std::string shownToken(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) <= 0x1F) out += "<U+" + hex4(static_cast<unsigned char>(c)) + ">";
    else out += c;
  }
  return out;
}

// Whether one of the eight bytes needs a string's careful path: '"', '\\', a control byte or a non-ASCII one.
bool needsCare(std::uint64_t bytes) {
  const std::uint64_t quote = bytes ^ (kOnes * '"');
  const std::uint64_t backslash = bytes ^ (kOnes * '\\');
  const std::uint64_t found =
      ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((bytes - kOnes * 0x20) & ~bytes) | bytes;
  return (found & kHighs) != 0;
}

void appendCodePoint(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

std::string pointerToken(std::string_view key) {
  std::string token;
  for (char c : key) {
    if (c == '~') token += "~0";
    else if (c == '/') token += "~1";
    else token += c;
  }
  return token;
}

class Parser {
 public:
  Parser(Input& input, const ParseOptions& options) : input_(input), options_(options), window_(kWindow) {
    p_ = end_ = window_.data();
  }

  Document run() {
    skipByteOrderMark();
    value(skipBlanks(), kValue);
    // One loop over the open containers, so nesting costs no stack.
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const int c = skipBlanks();
      const bool first = frame.fresh;
      frame.fresh = false;
      // A closing bracket ends the container whether it is empty or not; a comma may not come first.
      if (frame.object) {
        if (c == '}') {
          ++p_;
          closeObject();
        } else if (first || c == ',') {
          int key = c;
          if (!first) {
            ++p_;
            key = skipBlanks();
          }
          if (key != '"') unexpected(key, kObjectKey);
          member();
        } else {
          unexpected(c, kObject);
        }
      } else {
        if (c == ']') {
          ++p_;
          closeArray();
        } else if (first || c == ',') {
          if (!first) ++p_;
          value(first ? c : skipBlanks(), kValue);
        } else {
          unexpected(c, kArray);
        }
      }
    }
    const int c = skipBlanks();
    if (c == 0) {
      ++p_;
      throw failure(ParseError::Cause::bytesAfterRoot, "", offset());
    }
    if (c >= 0) unexpected(c, kEnd);
    Document document(std::move(arena_), root_);
    if (options_.recordOrigins) document.setOrigins(std::move(origins_));
    return document;
  }

 private:
  struct Frame {
    bool object;
    std::size_t first;  // where its elements or members start on their scratch stack
    std::unique_ptr<std::unordered_set<std::string_view>> keys;  // once an object has grown past a scan
    std::size_t parentCount;                                     // the size of its parent's stack when it opened
    bool fresh = true;                                           // nothing read inside it yet
    std::uint64_t openedAt = 0;                                  // the offset of its bracket
  };

  // --- the window ---

  std::uint64_t offset() const { return windowStart_ + static_cast<std::uint64_t>(p_ - window_.data()); }

  bool refill() {
    windowStart_ += static_cast<std::uint64_t>(end_ - window_.data());
    const std::size_t got = input_.read(window_.data(), window_.size());
    p_ = window_.data();
    end_ = p_ + got;
    return got > 0;
  }

  // The next byte without taking it; -1 at the end.
  int peek() {
    if (p_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(*p_);
  }
  // The next byte, taken; -1 at the end.
  int take() {
    if (p_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(*p_++);
  }

  void skipByteOrderMark() {
    if (peek() != 0xEF) return;
    take();
    for (int expected : {0xBB, 0xBF}) {
      const int c = take();
      if (c != expected) malformed("invalid BOM; must be 0xEF 0xBB 0xBF if given", kValue, c);
    }
  }

  // Past white space; the first other byte, not taken, or -1 at the end.
  int skipBlanks() {
    for (;;) {
      while (p_ < end_) {
        const char c = *p_;
        if (c == ' ' || c == '\t' || c == '\r') {
          ++p_;
        } else if (c == '\n') {
          ++p_;
          ++line_;
          lineStart_ = offset();
        } else {
          return static_cast<unsigned char>(c);
        }
      }
      if (!refill()) return -1;
    }
  }

  // --- failures ---

  // How a place is counted: from the last line end; just after a line end that failed; or, for a number ended
  // by a line end, at column 0 of the number's own line (how the library counts its look-ahead there).
  enum class Place { counted, afterLineEnd, numberAtLineEnd };

  ParseError failure(ParseError::Cause cause, std::string reason, std::uint64_t end, Place place = Place::counted) {
    const std::uint64_t line = place == Place::afterLineEnd ? line_ + 1 : line_;
    ParseError error(cause, std::move(reason), line, place == Place::counted ? end - lineStart_ : 0);
    error.following = input_.bytesAt(end, 4);
    return error;
  }

  // A malformed token: the byte that failed is taken already (`failed` is -1 at the end of the input).
  [[noreturn]] void malformed(const std::string& message, const Context& context, int failed) {
    const std::uint64_t end = offset();
    std::string reason = std::string("syntax error while parsing ") + context.name + " - " + message +
                         "; last read: '" + shownToken(input_.bytesAt(resetAt_, end - resetAt_)) + "'";
    if (context.expectedOnLexError) reason += std::string("; expected ") + context.expected;
    throw failure(ParseError::Cause::syntax, std::move(reason), failed < 0 ? end + 1 : end,
                  failed == '\n' ? Place::afterLineEnd : Place::counted);
  }

  // A well-formed token where another was expected: the token is read whole first, as it would have been.
  [[noreturn]] void unexpected(int c, const Context& context) {
    const char* name = nullptr;
    bool atEnd = false;
    bool lineEnded = false;
    switch (c) {
      case -1:
        name = "end of input";
        atEnd = true;
        break;
      case 0:
        ++p_;
        name = "end of input";
        break;
      case '{':
        ++p_;
        name = "'{'";
        break;
      case '}':
        ++p_;
        name = "'}'";
        break;
      case '[':
        ++p_;
        name = "'['";
        break;
      case ']':
        ++p_;
        name = "']'";
        break;
      case ':':
        ++p_;
        name = "':'";
        break;
      case ',':
        ++p_;
        name = "','";
        break;
      case '"':
        ++p_;
        string(context);
        name = "string literal";
        break;
      case 't': name = literal(context, "true") ? "true literal" : nullptr; break;
      case 'f': name = literal(context, "false") ? "false literal" : nullptr; break;
      case 'n': name = literal(context, "null") ? "null literal" : nullptr; break;
      default:
        if (c == '-' || isDigit(c)) {
          number(context);
          name = "number literal";
          // The library's place for it is after the byte that ended it, a line end included.
          lineEnded = peek() == '\n';
        } else {
          ++p_;
          malformed("invalid literal", context, c);
        }
    }
    const std::uint64_t end = offset() + (atEnd ? 1 : 0);
    throw failure(ParseError::Cause::syntax,
                  std::string("syntax error while parsing ") + context.name + " - unexpected " + name + "; expected " +
                      context.expected,
                  end, lineEnded ? Place::numberAtLineEnd : Place::counted);
  }

  // --- tokens ---

  // The rest of a literal whose first byte is next; true when it is whole.
  bool literal(const Context& context, std::string_view word) {
    for (char expected : word) {
      const int c = take();
      if (c != static_cast<unsigned char>(expected)) malformed("invalid literal", context, c);
    }
    return true;
  }

  // A number's text, its first byte next. The text stays valid until the next token.
  std::string_view number(const Context& context) {
    resetAt_ = offset();
    // Fast path: the whole number inside the window, as nearly every one is.
    const char* start = p_;
    const char* q = p_;
    if (q < end_ && *q == '-') ++q;
    const char* digitsStart = q;
    while (q < end_ && isDigit(*q)) ++q;
    const bool plainInteger = q < end_ && q > digitsStart && (*digitsStart != '0' || q == digitsStart + 1) &&
                              *q != '.' && *q != 'e' && *q != 'E';
    if (plainInteger) {
      p_ = q;
      return std::string_view(start, static_cast<std::size_t>(q - start));
    }
    // Any other: state by state, across windows.
    scratch_.clear();
    auto next = [&] {
      const int c = take();
      if (c >= 0) scratch_ += static_cast<char>(c);
      return c;
    };
    auto stop = [&] {  // the byte after the number is not part of it
      scratch_.pop_back();
      --p_;
    };
    int c = next();
    if (c == '-') {
      c = next();
      if (!isDigit(c)) malformed("invalid number; expected digit after '-'", context, c);
    }
    if (c != '0') {
      while (isDigit(c = next())) {
      }
    } else {
      c = next();
    }
    if (c == '.') {
      if (!isDigit(c = next())) malformed("invalid number; expected digit after '.'", context, c);
      while (isDigit(c = next())) {
      }
    }
    if (c == 'e' || c == 'E') {
      c = next();
      if (c == '+' || c == '-') {
        if (!isDigit(c = next())) malformed("invalid number; expected digit after exponent sign", context, c);
      } else if (!isDigit(c)) {
        malformed("invalid number; expected '+', '-', or digit after exponent", context, c);
      }
      while (isDigit(c = next())) {
      }
    }
    if (c >= 0) stop();
    return scratch_;
  }

  // A string's decoded text, its opening quote taken. Valid until the next token.
  std::string_view string(const Context& context) {
    resetAt_ = offset() - 1;
    const char* start = p_;
    const char* q = p_;
    // Fast path: plain bytes and whole UTF-8 sequences up to the closing quote, inside the window.
    for (;;) {
      while (end_ - q >= 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, q, 8);
        if (needsCare(bytes)) break;
        q += 8;
      }
      if (q == end_) break;
      const auto c = static_cast<unsigned char>(*q);
      if (c == '"') {
        p_ = q + 1;
        return std::string_view(start, static_cast<std::size_t>(q - start));
      }
      if (c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++q;
        continue;
      }
      const std::size_t size = unicode::utf8SequenceSize(std::string_view(q, static_cast<std::size_t>(end_ - q)), 0);
      if (size == 0) break;
      q += size;
    }
    scratch_.assign(start, q);
    p_ = q;
    return slowString(context);
  }

  std::string_view slowString(const Context& context) {
    for (;;) {
      int c = take();
      if (c == '"') return scratch_;
      if (c < 0) malformed("invalid string: missing closing quote", context, c);
      if (c < 0x20) malformed(controlMessage(static_cast<unsigned>(c)), context, c);
      if (c == '\\') {
        escape(context);
        continue;
      }
      if (c < 0x80) {
        scratch_ += static_cast<char>(c);
        continue;
      }
      utf8(context, c);
    }
  }

  void utf8(const Context& context, int lead) {
    const unicode::Utf8Lead sequence = unicode::utf8Lead(static_cast<unsigned char>(lead));
    if (sequence.size == 0) malformed("invalid string: ill-formed UTF-8 byte", context, lead);
    scratch_ += static_cast<char>(lead);
    for (std::size_t i = 1; i < sequence.size; ++i) {
      const int c = take();
      const int low = i == 1 ? static_cast<int>(sequence.low) : 0x80;
      const int high = i == 1 ? static_cast<int>(sequence.high) : 0xBF;
      if (c < low || c > high) malformed("invalid string: ill-formed UTF-8 byte", context, c);
      scratch_ += static_cast<char>(c);
    }
  }

  // Four hex digits after "\u".
  unsigned hexQuad(const Context& context) {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = take();
      const int digit = hexValue(c);
      if (digit < 0) malformed("invalid string: '\\u' must be followed by 4 hex digits", context, c);
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
  }

  void escape(const Context& context) {
    const int c = take();
    switch (c) {
      case '"': scratch_ += '"'; return;
      case '\\': scratch_ += '\\'; return;
      case '/': scratch_ += '/'; return;
      case 'b': scratch_ += '\b'; return;
      case 'f': scratch_ += '\f'; return;
      case 'n': scratch_ += '\n'; return;
      case 'r': scratch_ += '\r'; return;
      case 't': scratch_ += '\t'; return;
      case 'u': break;
      default: malformed("invalid string: forbidden character after backslash", context, c);
    }
    const unsigned unit = hexQuad(context);
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      malformed("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF", context, 'u');
    if (unit < 0xD800 || unit > 0xDBFF) {
      appendCodePoint(scratch_, unit);
      return;
    }
    static const char kPair[] = "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
    int next = take();
    if (next != '\\') malformed(kPair, context, next);
    next = take();
    if (next != 'u') malformed(kPair, context, next);
    const unsigned low = hexQuad(context);
    if (low < 0xDC00 || low > 0xDFFF) malformed(kPair, context, 'u');
    appendCodePoint(scratch_, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
  }

  // --- values ---

  // The value whose first byte is `c`, not taken; a container is opened, and read on by run().
  void value(int c, const Context& context) {
    switch (c) {
      case '{': ++p_; return open(true);
      case '[': ++p_; return open(false);
      case '"': ++p_; return place(Value::stringIn(arena_.copy(string(context))));
      case 't':
        if (literal(context, "true")) place(Value::boolean(true));
        return;
      case 'f':
        if (literal(context, "false")) place(Value::boolean(false));
        return;
      case 'n':
        if (literal(context, "null")) place(Value());
        return;
      default:
        if (c == '-' || isDigit(c)) return place(numberNode(number(context)));
        if (c == -1 || c == 0 || c == '}' || c == ']' || c == ':' || c == ',') unexpected(c, context);
        ++p_;
        malformed("invalid literal", context, c);
    }
  }

  Value numberNode(std::string_view text) {
    const Value number = Value::numberIn(arena_.copy(text));
    // Without an exponent, fewer than 309 digits are always within a double's range.
    if (text.size() > 300 || text.find_first_of("eE") != std::string_view::npos) {
      const double read = number.numberValue();
      if (read == HUGE_VAL || read == -HUGE_VAL)
        throw failure(ParseError::Cause::numberTooLarge, "number overflow parsing '" + std::string(text) + "'",
                      offset());
    }
    return number;
  }

  // A member whose key's opening quote is next.
  void member() {
    ++p_;
    const std::string_view key = string(kObjectKey);
    Frame& frame = frames_.back();
    const std::size_t count = members_.size() - frame.first;
    bool repeated;
    if (frame.keys) {
      repeated = frame.keys->find(key) != frame.keys->end();
    } else {
      repeated = std::any_of(members_.begin() + static_cast<std::ptrdiff_t>(frame.first), members_.end(),
                             [&](const Member& member) { return member.key() == key; });
    }
    if (repeated) throwRepeated(key);
    const Value name = Value::stringIn(keyText(key));
    if (frame.keys) {
      frame.keys->insert(name.text());
    } else if (count + 1 > kKeysScannedLinearly) {
      frame.keys = std::make_unique<std::unordered_set<std::string_view>>();
      frame.keys->reserve(count * 4);
      for (auto at = members_.begin() + static_cast<std::ptrdiff_t>(frame.first); at != members_.end(); ++at)
        frame.keys->insert(at->key());
      frame.keys->insert(name.text());
    }
    members_.push_back(Member{name, Value()});
    int c = skipBlanks();
    if (c != ':') unexpected(c, kSeparator);
    ++p_;
    value(skipBlanks(), kValue);
  }

  // The arena's copy of a key. A source repeats the same few dozen keys in every app and version, so short
  // keys are kept once, found again through a small table indexed by their hash.
  std::string_view keyText(std::string_view key) {
    if (key.size() > kLongestSharedKey) return arena_.copy(key);
    std::uint32_t hash = 2166136261u;
    for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    std::string_view& slot = sharedKeys_[hash % kSharedKeys];
    if (slot != key || slot.data() == nullptr) slot = arena_.copy(key);
    return slot;
  }

  [[noreturn]] void throwRepeated(std::string_view key) {
    std::string pointer;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      if (frames_[i].object) pointer += "/" + pointerToken(members_[childSlot(i)].key());
      else pointer += "/" + std::to_string(childSlot(i) - frames_[i].first);
    }
    pointer += "/" + pointerToken(key);
    ParseError error = failure(ParseError::Cause::repeatedKey, "", offset());
    error.key = std::string(key);
    error.pointer = std::move(pointer);
    throw ParseError(std::move(error));
  }

  // Where on its stack the open child of frame `i` will go (an array) or is (an object's last member).
  std::size_t childSlot(std::size_t i) const { return frames_[i + 1].parentCount - (frames_[i].object ? 1 : 0); }

  void open(bool object) {
    if (frames_.size() >= options_.maxDepth) throw failure(ParseError::Cause::tooDeep, "", offset());
    const std::size_t parentCount = frames_.empty() ? 0 : frames_.back().object ? members_.size() : values_.size();
    frames_.push_back(
        Frame{object, object ? members_.size() : values_.size(), nullptr, parentCount, true, offset() - 1});
  }

  void closeObject() {
    const std::size_t first = frames_.back().first;
    const std::size_t count = members_.size() - first;
    const Member* storage = nullptr;
    if (count > 0) {
      auto* copy = static_cast<Member*>(arena_.allocate(count * sizeof(Member)));
      std::memcpy(static_cast<void*>(copy), members_.data() + first, count * sizeof(Member));
      storage = copy;
    }
    members_.resize(first);
    recordOrigin(storage);
    frames_.pop_back();
    place(Value::objectIn(storage, count));
  }

  void closeArray() {
    const std::size_t first = frames_.back().first;
    const std::size_t count = values_.size() - first;
    const Value* storage = nullptr;
    if (count > 0) {
      auto* copy = static_cast<Value*>(arena_.allocate(count * sizeof(Value)));
      std::memcpy(static_cast<void*>(copy), values_.data() + first, count * sizeof(Value));
      storage = copy;
    }
    values_.resize(first);
    recordOrigin(storage);
    frames_.pop_back();
    place(Value::arrayIn(storage, count));
    // The scratch of a very large array is not kept once the document is built.
    if (frames_.empty()) std::vector<Value>().swap(values_);
  }

  // The closing container's bracket, when it is an array element with storage to name it by.
  void recordOrigin(const void* storage) {
    if (!options_.recordOrigins || storage == nullptr || frames_.size() < 2) return;
    if (!frames_[frames_.size() - 2].object) origins_.emplace_back(storage, frames_.back().openedAt);
  }

  void place(Value value) {
    if (frames_.empty()) root_ = value;
    else if (frames_.back().object) members_.back().value = value;
    else values_.push_back(value);
  }

  Input& input_;
  const ParseOptions& options_;
  std::vector<char> window_;
  const char* p_;
  const char* end_;
  std::uint64_t windowStart_ = 0;  // the offset of window_[0] in the input
  std::uint64_t line_ = 1;
  std::uint64_t lineStart_ = 0;  // the offset just after the last line end
  std::uint64_t resetAt_ = 0;    // where the last string or number began
  std::string scratch_;
  Arena arena_;
  Value root_;
  std::vector<Frame> frames_;
  std::vector<Value> values_;
  std::vector<Member> members_;
  std::vector<std::pair<const void*, std::uint64_t>> origins_;
  std::vector<std::string_view> sharedKeys_ = std::vector<std::string_view>(kSharedKeys);
};

}  // namespace

ParseError::ParseError(Cause why, std::string words, std::uint64_t atLine, std::uint64_t atColumn)
    : std::runtime_error(words.empty() ? "JSON parse failure" : words),
      cause(why),
      reason(std::move(words)),
      line(atLine),
      column(atColumn) {}

std::size_t TextInput::read(char* into, std::size_t size) {
  const std::size_t count = std::min(size, text_.size() - at_);
  std::memcpy(into, text_.data() + at_, count);
  at_ += count;
  return count;
}

std::string TextInput::bytesAt(std::uint64_t offset, std::size_t size) {
  if (offset >= text_.size()) return {};
  return std::string(text_.substr(static_cast<std::size_t>(offset), size));
}

Document parse(Input& input, const ParseOptions& options) { return Parser(input, options).run(); }

Document parse(std::string_view text, const ParseOptions& options) {
  TextInput input(text);
  return parse(input, options);
}

}  // namespace feedsmith::json
