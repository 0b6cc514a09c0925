// Parsing a source: the JSON layer's streamed parser over the file, its
// failures in the words users and their scripts have always seen.
//
// A source is refused before it is parsed when the file is larger than the cap
// or does not begin with "{" (a package passed by mistake); the file is then read
// in large chunks, never held whole, and the cap holds for what is read, since
// the file may grow while it is read.
#include "source/document_parser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "build_settings.h"
#include "source/parse_failure.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/parser.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

// Far deeper than any source needs (a source is five levels deep), far shallower
// than what recursion over the tree (copying, comparing, dumping) can survive.
constexpr std::size_t kMaxDocumentDepth = 512;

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

[[noreturn]] void throwTooLarge(const std::filesystem::path& path, std::uint64_t maxBytes) {
  throw FileError("Could not read \"" + path.string() + "\": it is larger than " + describeSize(maxBytes) +
                  ", the most a source file may hold.");
}

// A source is one object: anything else is refused by its first significant byte.
void requireObjectStart(int first) {
  if (first < 0) throw DocumentError("The source file is empty; it must hold a JSON object.");
  if (first != '{')
    throw DocumentError("The source file is not a JSON object: it begins with " +
                        describeByte(static_cast<unsigned char>(first)) + ", not \"{\".");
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

std::uint64_t maxSourceFileBytes() { return settings::kMaxSourceFileBytes; }

namespace {

// The file from its start, in large reads, never more than `maxBytes` in all.
class FileInput : public json::Input {
 public:
  FileInput(int fd, const std::filesystem::path& path, std::uint64_t maxBytes)
      : fd_(fd), path_(path), maxBytes_(maxBytes) {}

  std::size_t read(char* into, std::size_t size) override {
    const std::size_t got = preadAll(fd_, into, size, offset_, path_);
    offset_ += got;
    // The file may have grown since it was measured; the limit holds for what is read.
    if (offset_ > maxBytes_) throwTooLarge(path_, maxBytes_);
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

// A failure of the JSON layer's parser in the source's words.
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

namespace {

json::Document parseSource(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes,
                           struct stat* file) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throwReadError(pathForMessages, errno);
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) throwTooLarge(pathForMessages, maxBytes);
  requireObjectStart(firstSignificantByte(fd, pathForMessages));
  FileInput input(fd, pathForMessages, maxBytes);
  json::ParseOptions options;
  options.maxDepth = kMaxDocumentDepth;
  options.recordOrigins = file != nullptr;
  if (file != nullptr) *file = info;
  try {
    return json::parse(input, options);
  } catch (const json::ParseError& error) {
    throwAsDocumentError(error);
  }
}

}  // namespace

json::Document parseSourceDocument(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes) {
  return parseSource(fd, pathForMessages, maxBytes, nullptr);
}

ParsedDocument parseSourceForEditing(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes) {
  ParsedDocument parsed;
  parsed.document = parseSource(fd, pathForMessages, maxBytes, &parsed.file);
  return parsed;
}

}  // namespace feedsmith
