// Fuzz target: a source file from anywhere read by the JSON layer's parser, and written back.
//
// What the parser reads, the writer writes and the parser reads again as the
// same document: rendered in the tool's layout, parsed and rendered again, the
// text is the same. A read for an edit (which also records where array
// elements opened) refuses what a plain read refuses, in the same words, and
// reads the same document; written back over its own text with nothing
// edited, it is that text, byte for byte, and says nothing changed.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "parsed_source.h"
#include "source/document.h"
#include "source/document_parser.h"
#include "source/edited_document.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "util/json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = feedsmith::fuzz::asText(data, size);
  std::string plain, forEditing;
  std::optional<feedsmith::json::Document> document;
  try {
    document = feedsmith::fuzz::parsedSourceDocument(text);
    plain = feedsmith::json::render(document->root());
  } catch (const feedsmith::DocumentError& error) {
    plain = std::string("refused: ") + error.what();
  }
  feedsmith::FileDescriptor file = feedsmith::fuzz::sourceFile(text);
  std::optional<feedsmith::ParsedDocument> edited;
  try {
    edited = feedsmith::parseSourceForEditing(file.get(), "source.json", feedsmith::maxSourceFileBytes());
    forEditing = feedsmith::json::render(edited->document.root());
  } catch (const feedsmith::DocumentError& error) {
    forEditing = std::string("refused: ") + error.what();
  }
  FUZZ_CHECK(plain == forEditing, "a read for an edit reads the text differently");
  if (!document) return 0;

  const std::string again = feedsmith::json::render(
      feedsmith::fuzz::parsedSourceDocument(feedsmith::renderDocument(document->root())).root());
  FUZZ_CHECK(again == plain, "a rendered document does not read back as itself");

  std::string written;
  feedsmith::json::StringOutput out(written);
  const bool changed = feedsmith::renderOverOriginal(edited->document, edited->file, file.get(), "source.json", out);
  FUZZ_CHECK(!changed, "a document written over its own text says it changed");
  FUZZ_CHECK(written == text, "a document written over its own text is not that text");
  return 0;
}
