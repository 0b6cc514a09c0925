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

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

// The most bytes of a source file that are read before the update is refused.
std::uint64_t maxSourceFileBytes();

// The source in the open file `fd`, read from its start as a stream and never more than `maxBytes` of it, into
// the JSON layer's document (util/json/), which holds it in a few large blocks with every number's text as
// written; FileError when it cannot be read or is larger, DocumentError when it is not a valid source's JSON. A
// source is an object: a file that does not begin with "{" (a package passed by mistake) is refused after its
// first bytes.
json::Document parseSourceDocument(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes);

// A source read for an update: the document, knowing where its array elements opened in the text
// (json::Document::originOf), and the file as it was read, so that a file changed since is not taken for the
// text the document came from.
struct ParsedDocument {
  json::Document document;
  struct stat file {};
};
ParsedDocument parseSourceForEditing(int fd, const std::filesystem::path& pathForMessages, std::uint64_t maxBytes);

}  // namespace feedsmith
