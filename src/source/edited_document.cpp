// Writing an edited document over its original text; see edited_document.h.
//
// The text is read once, forward, in chunks, while the document is walked: an
// object's members are matched by key, an array's elements by where the parser
// found them (json::Document::originOf), and an element the parser did not
// record is paired with the document's next unmatched one. Members keep their order in the
// tree; one the text has and the tree does not is left out with the white
// space before it. The text was valid JSON when it was parsed and its file
// holds the lock; should it differ from that now (the file changed under the
// lock by something else), the write is refused rather than mixed.
#include "source/edited_document.h"

#include <sys/stat.h>

#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "source/document.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "util/json/writer.h"
#include "util/unicode.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

constexpr std::size_t kReadChunk = std::size_t{256} * 1024;
// What is copied and rendered reaches the output in pieces of about this size.
constexpr std::size_t kWriteChunk = std::size_t{256} * 1024;
// Up to this many members a scan finds a key faster than a hash map.
constexpr std::size_t kMembersScannedLinearly = 16;

// The text no longer reads as it did when it was parsed.
struct TextDiffers {};

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The file's bytes from its start, one at a time, through a buffer.
class ForwardText {
 public:
  ForwardText(int fd, const std::filesystem::path& path) : fd_(fd), path_(path), chunk_(kReadChunk) {}

  int peek() {
    if (at_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(chunk_[at_]);
  }
  char take() {
    if (peek() < 0) throw TextDiffers{};
    return chunk_[at_++];
  }
  void expect(char c) {
    if (take() != c) throw TextDiffers{};
  }
  std::uint64_t offset() const { return start_ + at_; }

  // White space from here on, appended to `into`.
  void blanks(std::string& into) {
    while (isBlank(peek())) into += chunk_[at_++];
  }

  // A scalar's text as it stands: a string with its quotes, or a number or literal.
  void scalar(std::string& into) {
    into.clear();
    if (peek() == '"') {
      into += take();
      for (;;) {
        const char c = take();
        into += c;
        if (c == '"') return;
        if (c == '\\') into += take();
      }
    }
    for (int c = peek(); c >= 0 && !isBlank(c) && c != ',' && c != ']' && c != '}' && c != ':'; c = peek())
      into += chunk_[at_++];
    if (into.empty()) throw TextDiffers{};
  }

  // Past one value, nested ones included.
  void skipValue() {
    const int first = peek();
    if (first != '{' && first != '[') {
      scalar(skipped_);
      return;
    }
    std::size_t depth = 0;
    do {
      const char c = take();
      if (c == '"') {
        --at_;
        scalar(skipped_);
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        --depth;
      }
    } while (depth > 0);
  }

 private:
  bool refill() {
    start_ += end_;
    at_ = 0;
    end_ = preadAll(fd_, chunk_.data(), chunk_.size(), start_, path_);
    return end_ > 0;
  }

  int fd_;
  const std::filesystem::path& path_;
  std::vector<char> chunk_;
  std::uint64_t start_ = 0;  // the offset of chunk_[0]
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::string skipped_;
};

unsigned hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

std::optional<unsigned> hexQuad(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const unsigned digit = hexDigit(text[i]);
    if (digit > 15) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// The text a JSON string token (quotes included) spells; nothing when it is not one.
std::optional<std::string> decodedString(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  const std::string_view body = token.substr(1, token.size() - 2);
  std::string text;
  text.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      text += body[i];
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case '/': text += '/'; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u': {
        std::optional<unsigned> unit = hexQuad(body, i + 1);
        if (!unit) return std::nullopt;
        i += 4;
        char32_t codePoint = *unit;
        if (*unit >= 0xD800 && *unit < 0xDC00) {
          if (i + 2 >= body.size() || body[i + 1] != '\\' || body[i + 2] != 'u') return std::nullopt;
          std::optional<unsigned> low = hexQuad(body, i + 3);
          if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
          i += 6;
          codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
        } else if (*unit >= 0xDC00 && *unit < 0xE000) {
          return std::nullopt;
        }
        text += unicode::encode(std::u32string_view(&codePoint, 1));
        break;
      }
      default: return std::nullopt;
    }
  }
  return text;
}

// Whether the token read from the text spells `value`.
bool spells(std::string_view token, const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::string: {
      const std::string_view text = value.text();
      if (token.size() == text.size() + 2 && token.find('\\') == std::string_view::npos)
        return token.front() == '"' && token.substr(1, text.size()) == text;
      const std::optional<std::string> decoded = decodedString(token);
      return decoded && *decoded == text;
    }
    case json::Kind::number: return token == value.text();  // a number is the text it was read or made as
    case json::Kind::null: return token == "null";
    case json::Kind::boolean: return token == (value.boolean() ? "true" : "false");
    case json::Kind::array:
    case json::Kind::object: return false;
  }
  return false;
}

// The indentation a member's lines start with: what follows the last line end before it.
std::string_view lineIndent(std::string_view lead, std::string_view otherwise) {
  const std::size_t lineEnd = lead.rfind('\n');
  return lineEnd == std::string_view::npos ? otherwise : lead.substr(lineEnd + 1);
}

class OverOriginal {
 public:
  OverOriginal(ForwardText& text, const json::Document& origins, json::Output& out)
      : text_(text), origins_(origins), out_(out) {
    pending_.reserve(kWriteChunk);
  }

  bool changed() const { return changed_; }

  void document(const json::Value& tree) {
    // A byte-order mark and the white space before the object stay.
    std::string before;
    if (text_.peek() == 0xEF) {
      for (int i = 0; i < 3; ++i) before += text_.take();
    }
    text_.blanks(before);
    emit(before);
    value(tree, "", /*root=*/true);
    std::string after;
    text_.blanks(after);
    if (text_.peek() >= 0) throw TextDiffers{};
    emit(after);
    out_.write(pending_);
    pending_.clear();
  }

 private:
  void emit(std::string_view bytes) {
    pending_.append(bytes);
    drainIfFull();
  }
  void drainIfFull() {
    if (pending_.size() < kWriteChunk) return;
    out_.write(pending_);
    pending_.clear();
  }

  // The writer for what is rendered: the tool's layout until the text shows its own. What it renders joins
  // what is copied, in order, at each flush.
  json::Writer& writer() {
    if (!writer_) writer_.emplace(rendered_, style_);
    return *writer_;
  }

  void fresh(const json::Value& node, std::string_view indent) {
    changed_ = true;
    writer().value(node, indent);
    writer().flush();
    drainIfFull();
  }

  void value(const json::Value& node, std::string_view indent, bool root = false) {
    const int first = text_.peek();
    if (first == '{' && node.isObject()) return object(node.members(), indent, root);
    if (first == '[' && node.isArray()) return array(node.elements(), indent);
    if (first == '{' || first == '[') {
      text_.skipValue();
      return fresh(node, indent);
    }
    text_.scalar(token_);
    if (spells(token_, node)) return emit(token_);
    fresh(node, indent);
  }

  // The separator before the next member or element written, and its leading white space.
  struct Gaps {
    bool any = false;          // something was written already
    std::string pendingTrail;  // the white space the text had between the last one written and its comma
    std::string lead;          // for a new one: the white space the text has before its first one
    std::string colon;         // for a new member: the text's first ":" with its spacing
    std::string closing;       // the white space before the closing bracket
  };

  void separate(Gaps& gaps, std::string_view lead) {
    if (gaps.any) {
      emit(gaps.pendingTrail);
      emit(",");
    }
    emit(lead);
    gaps.any = true;
    gaps.pendingTrail.clear();
  }

  // After a member or element of the text: its blanks, then "," or `closing`. At the closing bracket those
  // blanks close the container and the answer is true; after a comma they wait for what follows, when the
  // text's value was written (`kept`), and `lead` gets the blanks before the next one.
  bool endOfItem(Gaps& gaps, std::string& trail, std::string& lead, char closing, bool kept) {
    trail.clear();
    text_.blanks(trail);
    const char after = text_.take();
    if (after == closing) {
      gaps.closing = trail;
      return true;
    }
    if (after != ',') throw TextDiffers{};
    if (kept) gaps.pendingTrail = trail;
    lead.clear();
    text_.blanks(lead);
    return false;
  }

  // Gaps for an object or array the text has empty, in the document's layout.
  void emptyGaps(Gaps& gaps, std::string_view indent) {
    const json::Layout& style = writer().layout();
    if (style.singleLine()) return;
    gaps.lead = style.lineEnd + std::string(indent) + style.indentUnit;
    gaps.closing = style.lineEnd + std::string(indent);
  }

  void writeNewMember(Gaps& gaps, std::string_view name, const json::Value& member, std::string_view indent) {
    changed_ = true;
    separate(gaps, gaps.lead);
    writer().string(name);
    writer().flush();
    emit(gaps.colon.empty() ? std::string_view(writer().layout().colon) : std::string_view(gaps.colon));
    fresh(member, lineIndent(gaps.lead, indent));
  }

  void writeNewElement(Gaps& gaps, const json::Value& element, std::string_view indent) {
    changed_ = true;
    separate(gaps, gaps.lead);
    fresh(element, lineIndent(gaps.lead, indent));
  }

  // What the text shows of the document's layout, from the root's first member.
  void learnStyle(std::string_view lead, std::string_view colon) {
    if (writer_) return;  // something was rendered already; the layout stays the one it was rendered in
    if (lead.find('\n') == std::string_view::npos) {
      style_.lineEnd.clear();
      style_.indentUnit.clear();
    } else {
      style_.lineEnd = lead.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
      style_.indentUnit = std::string(lineIndent(lead, ""));
    }
    style_.colon = std::string(colon);
  }

  std::optional<std::size_t> memberIndex(std::span<const json::Member> members, const std::string& name,
                                         std::unordered_map<std::string_view, std::size_t>& index) {
    if (members.size() <= kMembersScannedLinearly) {
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].key() == name) return i;
      return std::nullopt;
    }
    if (index.empty()) {
      for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].key(), i);
    }
    auto found = index.find(name);
    if (found == index.end()) return std::nullopt;
    return found->second;
  }

  void object(std::span<const json::Member> members, std::string_view indent, bool root) {
    text_.expect('{');
    emit("{");
    Gaps gaps;
    std::string lead;
    text_.blanks(lead);
    std::size_t next = 0;  // the first member of the tree not written yet
    std::unordered_map<std::string_view, std::size_t> index;
    if (text_.peek() == '}') {
      text_.take();
      if (members.empty()) {
        emit(lead);
        emit("}");
        return;
      }
      emptyGaps(gaps, indent);
    } else {
      std::string keyToken, colon, trail;
      for (bool first = true;; first = false) {
        text_.scalar(keyToken);
        const std::optional<std::string> name = decodedString(keyToken);
        if (!name) throw TextDiffers{};
        colon.clear();
        text_.blanks(colon);
        colon += text_.take();
        if (colon.back() != ':') throw TextDiffers{};
        text_.blanks(colon);
        if (first) {
          gaps.lead = lead;
          gaps.colon = colon;
          if (root) learnStyle(lead, colon);
        }
        const std::optional<std::size_t> at = memberIndex(members, *name, index);
        const bool kept = at && *at >= next;
        if (kept) {
          for (; next < *at; ++next) writeNewMember(gaps, members[next].key(), members[next].value, indent);
          separate(gaps, lead);
          emit(keyToken);
          emit(colon);
          value(members[*at].value, lineIndent(lead, indent));
          ++next;
        } else {
          changed_ = true;
          text_.skipValue();
        }
        if (endOfItem(gaps, trail, lead, '}', kept)) break;
        // A single-line layout's spacing after a comma shows in the root's second member.
        if (first && root && style_.singleLine() && !writer_) style_.afterComma = lead;
      }
    }
    for (; next < members.size(); ++next) writeNewMember(gaps, members[next].key(), members[next].value, indent);
    emit(gaps.closing);
    emit("}");
  }

  void array(std::span<const json::Value> elements, std::string_view indent) {
    text_.expect('[');
    emit("[");
    Gaps gaps;
    std::string lead;
    text_.blanks(lead);
    std::size_t next = 0;
    // Where each element of the tree stood in the text, for those the parser read.
    std::vector<std::uint64_t> origin(elements.size(), kNowhere);
    std::unordered_map<std::uint64_t, std::size_t> byOrigin;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (std::optional<std::uint64_t> at = origins_.originOf(elements[i])) {
        origin[i] = *at;
        byOrigin.emplace(*at, i);
      }
    }
    if (text_.peek() == ']') {
      text_.take();
      if (elements.empty()) {
        emit(lead);
        emit("]");
        return;
      }
      emptyGaps(gaps, indent);
    } else {
      std::string trail;
      for (bool first = true;; first = false) {
        if (first) gaps.lead = lead;
        const std::uint64_t here = text_.offset();
        std::optional<std::size_t> at;
        if (auto found = byOrigin.find(here); found != byOrigin.end() && found->second >= next) {
          at = found->second;
        } else if (next < elements.size() && (origin[next] == kNowhere || origin[next] < here)) {
          at = next;  // an element the tree holds in its place, changed or copied
        }
        if (at) {
          for (; next < *at; ++next) writeNewElement(gaps, elements[next], indent);
          separate(gaps, lead);
          value(elements[*at], lineIndent(lead, indent));
          ++next;
        } else {
          changed_ = true;
          text_.skipValue();
        }
        if (endOfItem(gaps, trail, lead, ']', at.has_value())) break;
      }
    }
    for (; next < elements.size(); ++next) writeNewElement(gaps, elements[next], indent);
    emit(gaps.closing);
    emit("]");
  }

  static constexpr std::uint64_t kNowhere = UINT64_MAX;

  ForwardText& text_;
  const json::Document& origins_;
  json::Output& out_;
  std::string pending_;  // copied and rendered text not yet handed to out_
  json::StringOutput rendered_{pending_};
  json::Layout style_;
  std::optional<json::Writer> writer_;
  std::string token_;
  bool changed_ = false;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool renderOverOriginal(const json::Document& document, const struct stat& file, int original,
                        const std::filesystem::path& pathForMessages, json::Output& out) {
  struct stat now {};
  if (::fstat(original, &now) != 0) throwReadError(pathForMessages, errno);
  const std::string changedMessage =
      "The source " + quotedText(pathForMessages.string()) +
      " was changed by another program while it was being updated; run the update again.";
  if (!sameFile(now, file)) throw DocumentError(changedMessage);
  ForwardText text(original, pathForMessages);
  OverOriginal walk(text, document, out);
  try {
    walk.document(document.root());
  } catch (const TextDiffers&) {
    throw DocumentError(changedMessage);
  } catch (const FormatError& error) {
    throw unwritableSource(error);
  }
  return walk.changed();
}

}  // namespace feedsmith
