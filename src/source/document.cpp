// A source document as text; see document.h.
#include "source/document.h"

#include <string>

#include "util/errors.h"
#include "util/json/value.h"
#include "util/json/writer.h"

namespace feedsmith {

// Renders a document tree as text, into a string or straight to an output, and turns the writer's
// FormatError into a DocumentError.
DocumentError unwritableSource(const FormatError& error) {
  std::string text = "The source cannot be written: " + std::string(error.what());
  if (text.back() != '.') text += '.';
  return DocumentError(text);
}

std::string renderDocument(const json::Value& value) {
  try {
    return json::render(value);
  } catch (const FormatError& error) {
    throw unwritableSource(error);
  }
}

void renderDocument(const json::Value& value, json::Output& out) {
  // Only FormatError is translated, so a write error from `out` passes through; `out` may already
  // hold part of the text by then.
  try {
    json::Writer writer(out, json::Layout{});
    writer.value(value, "");
    writer.flush();
  } catch (const FormatError& error) {
    throw unwritableSource(error);
  }
}

}  // namespace feedsmith
