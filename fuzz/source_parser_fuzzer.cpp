// Fuzz target: a source file from anywhere read by the JSON layer's parser.
//
// verify reads sources with the JSON layer (formats/json/) and update still
// with the tree parser, so the two must agree on every text: the same message
// for one that is refused, the same document for one that is read (rendered in
// the tool's layout, byte for byte). And what the layer writes it reads back as
// the same document: rendered, parsed and rendered again, the text is the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/json/parser.h"
#include "formats/json/document.h"
#include "formats/json/value.h"
#include "formats/json/writer.h"
#include "fuzz_support.h"
#include "parsed_source.h"
#include "source/document.h"
#include "util/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = feedsmith::fuzz::asText(data, size);
  std::string byTree, byLayer;
  try {
    byTree = feedsmith::renderDocument(feedsmith::fuzz::parsedSource(text));
  } catch (const feedsmith::DocumentError& error) {
    byTree = std::string("refused: ") + error.what();
  }
  std::optional<feedsmith::json::Document> document;
  try {
    document = feedsmith::fuzz::parsedSourceDocument(text);
    byLayer = feedsmith::json::render(document->root());
  } catch (const feedsmith::DocumentError& error) {
    byLayer = std::string("refused: ") + error.what();
  }
  FUZZ_CHECK(byTree == byLayer, "the two parsers read the text differently");
  if (!document) return 0;
  const std::string again = feedsmith::json::render(feedsmith::json::parse(byLayer).root());
  FUZZ_CHECK(again == byLayer, "a rendered document does not read back as itself");
  return 0;
}
