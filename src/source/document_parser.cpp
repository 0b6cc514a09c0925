// Parsing a source: nlohmann's strict lexer and parser, with our own handler
// building the tree.
//
// nlohmann's own tree builder looks every key up before inserting it, which for
// an insertion-ordered object is a linear search: an object of 200,000 keys took
// minutes. The handler here appends each member to the end of its object and
// keeps duplicates out with a scan of the few members a small object has, or a
// hash set once an object grows. The bytes reach the parser through a stream
// buffer that counts lines, so that what the parser cannot report (a repeated
// key, a byte after the object) is still located, and that stops reading a file
// at the size limit. nlohmann takes a NUL byte between tokens for the end of the
// input; the buffer knows whether the input really ended there. A number that
// the library would write back in another spelling is kept as its text
// (number_text.h).
#include "formats/json/document.h"
#include "source/document_parser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "formats/json/parser.h"
#include "source/document_origins.h"
#include "source/number_text.h"
#include "source/parse_failure.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

// Far deeper than any source needs (a source is five levels deep), far shallower
// than what recursion over the tree (copying, comparing, dumping) can survive.
constexpr std::size_t kMaxDocumentDepth = 512;
// Up to this many members a scan finds a repeated key faster than a hash set.
constexpr std::size_t kKeysScannedLinearly = 16;
constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

using Members = Json::object_t::Container;

bool isJsonBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How a byte reads in a message: the character itself when it is printable ASCII.
std::string describeByte(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return "\"" + std::string(1, static_cast<char>(c)) + "\"";
  static const char digits[] = "0123456789ABCDEF";
  return std::string("the byte 0x") + digits[c >> 4] + digits[c & 0xF];
}

std::string describeSize(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1024} * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 0;  // of the last byte consumed, counted in bytes from 1
};

// A stream buffer that knows where its reader is and whether the input ended.
class TrackedBuffer : public std::streambuf {
 public:
  bool reachedEnd() const { return reachedEnd_; }

  // How many bytes have been handed out.
  std::uint64_t consumed() const { return chunkStart_ + static_cast<std::uint64_t>(gptr() - eback()); }

  // Where the last byte handed out stands.
  Position position() const {
    Position at = retired_;
    advance(at, eback(), gptr());
    return at;
  }

  // Where the byte at `offset` from the start stands, as long as it is in the current chunk.
  Position positionAfter(std::uint64_t offset) const {
    const auto inChunk = static_cast<std::uint64_t>(egptr() - eback());
    if (offset < chunkStart_ || offset - chunkStart_ > inChunk) return position();
    Position at = retired_;
    advance(at, eback(), eback() + (offset - chunkStart_));
    return at;
  }

  // Up to `size` bytes from `offset` on, for describing a failure there.
  virtual std::string bytesAt(std::uint64_t offset, std::size_t size) const = 0;

 protected:
  // Called before the chunk in [eback, egptr) is replaced.
  void retire() {
    advance(retired_, eback(), egptr());
    chunkStart_ += static_cast<std::uint64_t>(egptr() - eback());
  }
  int_type ended() {
    reachedEnd_ = true;
    return traits_type::eof();
  }

 private:
  static void advance(Position& at, const char* from, const char* to) {
    for (const char* p = from; p < to;) {
      const void* found = std::memchr(p, '\n', static_cast<std::size_t>(to - p));
      if (found == nullptr) {
        at.column += static_cast<std::uint64_t>(to - p);
        return;
      }
      ++at.line;
      at.column = 0;
      p = static_cast<const char*>(found) + 1;
    }
  }

  Position retired_;
  std::uint64_t chunkStart_ = 0;  // offset of eback() in the input
  bool reachedEnd_ = false;
};

// Reads the file from its start in chunks, never more than `maxBytes` in all.
class FileBuffer : public TrackedBuffer {
 public:
  FileBuffer(int fd, const std::filesystem::path& path, std::uint64_t maxBytes)
      : fd_(fd), path_(path), maxBytes_(maxBytes), chunk_(kReadChunk) {
    setg(chunk_.data(), chunk_.data(), chunk_.data());
  }

  std::string bytesAt(std::uint64_t offset, std::size_t size) const override {
    std::string bytes(size, '\0');
    bytes.resize(preadAll(fd_, bytes.data(), size, offset, path_));
    return bytes;
  }

 protected:
  int_type underflow() override {
    retire();
    std::size_t got = preadAll(fd_, chunk_.data(), chunk_.size(), offset_, path_);
    if (got == 0) {
      setg(chunk_.data(), chunk_.data(), chunk_.data());  // everything read is retired now
      return ended();
    }
    offset_ += got;
    // The file may have grown since it was measured; the limit holds for what is read.
    if (offset_ > maxBytes_) throwTooLarge(path_, maxBytes_);
    setg(chunk_.data(), chunk_.data(), chunk_.data() + got);
    return traits_type::to_int_type(chunk_[0]);
  }

 public:
  [[noreturn]] static void throwTooLarge(const std::filesystem::path& path, std::uint64_t maxBytes) {
    throw FileError("Could not read \"" + path.string() + "\": it is larger than " + describeSize(maxBytes) +
                    ", the most a source file may hold.");
  }

 private:
  int fd_;
  const std::filesystem::path& path_;
  std::uint64_t maxBytes_;
  std::uint64_t offset_ = 0;
  std::vector<char> chunk_;
};

std::string pointerToken(const std::string& key) {
  std::string token;
  for (char c : key) {
    if (c == '~') token += "~0";
    else if (c == '/') token += "~1";
    else token += c;
  }
  return token;
}

// Builds the tree from the parser's events, each value placed where it belongs
// without a lookup.
class TreeBuilder {
 public:
  TreeBuilder(const TrackedBuffer& input, DocumentOrigins* origins) : input_(input), origins_(origins) {}

  Json takeRoot() { return std::move(root_); }

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  // A number without a sign reads as unsigned, so the one text that reads as the signed 0 is "-0".
  bool number_integer(Json::number_integer_t value) { return place(value == 0 ? numberKeptAsText("-0") : Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
  // Also an integer too large for 64 bits: the lexer reads it as a double.
  bool number_float(Json::number_float_t value, const Json::string_t& text) { return place(numberReadAs(value, text)); }
  bool string(Json::string_t& value) { return place(Json(std::move(value))); }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    Open& object = open_.back();
    Members& members = object.container->get_ref<Json::object_t&>();
    bool repeated;
    if (object.keys) {
      repeated = !object.keys->insert(key).second;
    } else {
      repeated = std::any_of(members.begin(), members.end(), [&](const auto& member) { return member.first == key; });
      if (!repeated && members.size() >= kKeysScannedLinearly) {
        object.keys = std::make_unique<std::unordered_set<std::string>>();
        object.keys->reserve(members.size() * 2);
        for (const auto& member : members) object.keys->insert(member.first);
        object.keys->insert(key);
      }
    }
    if (repeated) throwRepeatedKey(key);
    members.emplace_back(std::move(key), nullptr);
    return true;
  }

  // `consumed` is how many bytes the parser had read when it failed, also for a number too large
  // for a double, whose own message has no place.
  bool parse_error(std::size_t consumed, const std::string&, const Json::exception& error) {
    const Position at = input_.positionAfter(consumed);
    throw DocumentError(
        invalidJsonMessage(withoutExceptionTag(error.what()),
                           TextPosition{static_cast<std::size_t>(at.line), static_cast<std::size_t>(at.column)},
                           input_.bytesAt(consumed, 4)));
  }

 private:
  struct Open {
    Json* container;
    std::unique_ptr<std::unordered_set<std::string>> keys;  // once the object has grown past a scan
  };

  // The slot for the next value: the root, the end of an array, or the member whose key was just read.
  Json& slot() {
    if (open_.empty()) return root_;
    Json& container = *open_.back().container;
    if (container.is_array()) return container.get_ref<Json::array_t&>().emplace_back();
    return container.get_ref<Json::object_t&>().Members::back().second;
  }

  bool place(Json&& value) {
    slot() = std::move(value);
    return true;
  }

  bool open(Json&& container) {
    if (open_.size() >= kMaxDocumentDepth)
      throw DocumentError("The source file is nested more than " + std::to_string(kMaxDocumentDepth) + " levels deep.");
    const bool element = !open_.empty() && open_.back().container->is_array();
    Json& placed = slot();
    placed = std::move(container);
    // The parser reports a container right after reading its bracket.
    if (element && origins_ != nullptr) origins_->add(placed, input_.consumed() - 1);
    open_.push_back(Open{&placed, nullptr});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  [[noreturn]] void throwRepeatedKey(const std::string& key) const {
    // Each open container's current child is its last one.
    std::string pointer;
    for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
      const Json& container = *open_[i].container;
      if (container.is_array()) pointer += "/" + std::to_string(container.size() - 1);
      else pointer += "/" + pointerToken(container.get_ref<const Json::object_t&>().Members::back().first);
    }
    pointer += "/" + pointerToken(key);
    const Position at = input_.position();
    throw DocumentError("The source file has the key " + quotedText(key) + " twice in one object; the second is " +
                        quotedText(pointer) + " at line " + std::to_string(at.line) + ", column " +
                        std::to_string(at.column) + ".");
  }

  const TrackedBuffer& input_;
  DocumentOrigins* origins_;
  Json root_;
  std::vector<Open> open_;
};

// A source is one object: anything else is refused by its first significant byte.
void requireObjectStart(int first) {
  if (first < 0) throw DocumentError("The source file is empty; it must hold a JSON object.");
  if (first != '{')
    throw DocumentError("The source file is not a JSON object: it begins with " +
                        describeByte(static_cast<unsigned char>(first)) + ", not \"{\".");
}

Json parseFrom(TrackedBuffer& buffer, DocumentOrigins* origins = nullptr) {
  TreeBuilder builder(buffer, origins);
  std::istream stream(&buffer);
  try {
    if (!Json::sax_parse(stream, &builder, Json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false))
      throw DocumentError("The source file is not valid JSON.");
  } catch (const Json::exception& error) {  // what the parser reports outside the handler
    const Position at = buffer.position();
    throw DocumentError(
        invalidJsonMessage(withoutExceptionTag(error.what()),
                           TextPosition{static_cast<std::size_t>(at.line), static_cast<std::size_t>(at.column)}, {}));
  }
  if (!buffer.reachedEnd()) {
    const Position at = buffer.position();
    throw DocumentError("The source file is not valid JSON: unexpected byte 0x00 after the object at line " +
                        std::to_string(at.line) + ", column " + std::to_string(at.column) + ".");
  }
  return builder.takeRoot();
}

// The first byte after a byte-order mark and white space, or -1 when there is none.
int firstSignificantByte(int fd, const std::filesystem::path& pathForMessages) {
  static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
  unsigned char chunk[4096];
  std::uint64_t offset = 0;
  for (bool first = true;; first = false) {
    std::size_t got = preadAll(fd, chunk, sizeof chunk, offset, pathForMessages);
    if (got == 0) return -1;
    std::size_t i = 0;
    if (first && got >= 3 && std::memcmp(chunk, kBom, 3) == 0) i = 3;
    while (i < got && isJsonBlank(chunk[i])) ++i;
    if (i < got) return chunk[i];
    offset += got;
  }
}

}  // namespace

std::string withoutExceptionTag(const char* what) {
  std::string message = what;
  if (message.rfind("[json.exception.", 0) == 0) {
    auto end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

std::uint64_t maxSourceFileBytes() { return settings::kMaxSourceFileBytes; }

namespace {

Json parseFile(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes, DocumentOrigins* origins) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throwReadError(pathForMessages, errno);
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) FileBuffer::throwTooLarge(pathForMessages, maxBytes);
  if (origins != nullptr) origins->file = info;
  requireObjectStart(firstSignificantByte(fd, pathForMessages));
  FileBuffer buffer(fd, pathForMessages, maxBytes);
  return parseFrom(buffer, origins);
}

// The file from its start, in large reads, never more than `maxBytes` in all.
class FileInput : public json::Input {
 public:
  FileInput(int fd, const std::filesystem::path& path, std::uint64_t maxBytes)
      : fd_(fd), path_(path), maxBytes_(maxBytes) {}

  std::size_t read(char* into, std::size_t size) override {
    const std::size_t got = preadAll(fd_, into, size, offset_, path_);
    offset_ += got;
    // The file may have grown since it was measured; the limit holds for what is read.
    if (offset_ > maxBytes_) FileBuffer::throwTooLarge(path_, maxBytes_);
    return got;
  }

  std::string bytesAt(std::uint64_t offset, std::size_t size) override {
    std::string bytes(size, '\0');
    bytes.resize(preadAll(fd_, bytes.data(), size, offset, path_));
    return bytes;
  }

 private:
  int fd_;
  const std::filesystem::path& path_;
  std::uint64_t maxBytes_;
  std::uint64_t offset_ = 0;
};

std::string placeText(std::uint64_t line, std::uint64_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A failure of the JSON layer's parser in the words of the source parser above.
[[noreturn]] void throwAsDocumentError(const json::ParseError& error) {
  const TextPosition where{static_cast<std::size_t>(error.line), static_cast<std::size_t>(error.column)};
  using Cause = json::ParseError::Cause;
  switch (error.cause) {
    case Cause::syntax:
      throw DocumentError(invalidJsonMessage(
          "parse error at " + placeText(error.line, error.column) + ": " + error.reason, where, error.following));
    case Cause::numberTooLarge: throw DocumentError(invalidJsonMessage(error.reason, where, error.following));
    case Cause::repeatedKey:
      throw DocumentError("The source file has the key " + quotedText(error.key) +
                          " twice in one object; the second is " + quotedText(error.pointer) + " at " +
                          placeText(error.line, error.column) + ".");
    case Cause::tooDeep:
      throw DocumentError("The source file is nested more than " + std::to_string(kMaxDocumentDepth) + " levels deep.");
    case Cause::bytesAfterRoot:
      throw DocumentError("The source file is not valid JSON: unexpected byte 0x00 after the object at " +
                          placeText(error.line, error.column) + ".");
  }
  throw DocumentError("The source file is not valid JSON.");
}

}  // namespace

json::Document parseSourceDocument(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throwReadError(pathForMessages, errno);
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) FileBuffer::throwTooLarge(pathForMessages, maxBytes);
  requireObjectStart(firstSignificantByte(fd, pathForMessages));
  FileInput input(fd, pathForMessages, maxBytes);
  json::ParseOptions options;
  options.maxDepth = kMaxDocumentDepth;
  try {
    return json::parse(input, options);
  } catch (const json::ParseError& error) {
    throwAsDocumentError(error);
  }
}

Json parseDocumentFile(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes) {
  return parseFile(fd, pathForMessages, maxBytes, nullptr);
}

ParsedDocument parseDocumentFileForEditing(int fd, const std::filesystem::path& pathForMessages,
                                           std::uint64_t maxBytes) {
  ParsedDocument parsed;
  parsed.tree = parseFile(fd, pathForMessages, maxBytes, &parsed.origins);
  parsed.origins.sort();
  return parsed;
}

}  // namespace feedsmith
