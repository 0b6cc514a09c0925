// Fuzz target: the format checks of verify over a source file from anywhere.
//
// Whatever the document holds, the checks must only report: every finding
// carries a message and a JSON pointer that names a member of the document,
// or the place of a member that is missing from an object that is there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "parsed_source.h"
#include "source/document.h"
#include "verify/document_checks.h"
#include "util/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  feedsmith::Json document;
  try {
    document = feedsmith::fuzz::parsedSource(feedsmith::fuzz::asText(data, size));
  } catch (const feedsmith::DocumentError&) {
    return 0;
  }
  for (const feedsmith::Finding& finding : feedsmith::verifyDocument(document)) {
    FUZZ_CHECK(!finding.message.empty(), "a finding without a message");
    FUZZ_CHECK(finding.pointer.empty() || finding.pointer.front() == '/', "a finding's pointer is not a JSON pointer");
    feedsmith::Json::json_pointer at(finding.pointer);
    FUZZ_CHECK(document.contains(at) || (!at.empty() && document.at(at.parent_pointer()).is_object()),
               "a finding points at no member");
  }
  return 0;
}
