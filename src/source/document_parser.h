// Reading an existing source's text into a document tree.
//
// The text comes from the user's disk and may be anything: a hand-edited file,
// a package passed by mistake, a file that is still growing. It is parsed as one
// strict JSON object, straight from its bytes into the tree that the update then
// edits, members in file order, in time linear in its size. A key that appears
// twice in one object is refused (written back, one of the two values would be
// lost), and so is any byte after the object other than white space. Every
// number keeps the text it was written with (number_text.h); one beyond a
// double's range is refused with its place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/json/document.h"
#include "formats/json/value.h"
#include "source/document_origins.h"
#include "source/records.h"

namespace feedsmith {

// The most bytes of a source file that are read before the update is refused.
std::uint64_t maxSourceFileBytes();

// A JSON library message without the identifier it starts with ("[json.exception.parse_error.101] ").
std::string withoutExceptionTag(const char* what);

// The source in the open file `fd`, read from its start as a stream and never more than `maxBytes`
// of it; FileError when it cannot be read or is larger. A source is an object: a file that does not
// begin with "{" (a package passed by mistake) is refused after its first bytes.
Json parseDocumentFile(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes);

// The same reading, with the same checks and messages, into the JSON layer's document (formats/json/), which
// holds the source in a few large blocks with every number's text as written. verify reads a source this way;
// the update's edits still work on the tree above.
json::Document parseSourceDocument(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes);

// A source read for an update: the tree and where its array elements stood, for writing it back in the
// file's own layout.
struct ParsedDocument {
  Json tree;
  DocumentOrigins origins;
};
ParsedDocument parseDocumentFileForEditing(int fd, const std::filesystem::path& pathForMessages,
                                           std::uint64_t maxBytes);

}  // namespace feedsmith
