// Fuzz target: the format checks of verify over a source file from anywhere.
//
// Whatever the document holds, the checks must only report: every finding
// carries a message and a JSON pointer that names a member of the document,
// or the place of a member that is missing from an object that is there.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "parsed_source.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "verify/document_checks.h"

namespace {

using feedsmith::json::Value;

// The value a JSON pointer names, or null when it names none.
const Value* resolve(const Value& root, std::string_view pointer) {
  const Value* at = &root;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);
    const std::size_t end = std::min(pointer.find('/'), pointer.size());
    std::string token;
    for (std::size_t i = 0; i < end; ++i) {
      if (pointer[i] == '~' && i + 1 < end) {
        token += pointer[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        token += pointer[i];
      }
    }
    pointer.remove_prefix(end);
    if (at->isArray()) {
      std::size_t index = 0;
      const auto [next, error] = std::from_chars(token.data(), token.data() + token.size(), index);
      if (error != std::errc() || next != token.data() + token.size() || index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      at = at->find(token);
      if (at == nullptr) return nullptr;
    }
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<feedsmith::json::Document> parsed;
  try {
    parsed = feedsmith::fuzz::parsedSourceDocument(feedsmith::fuzz::asText(data, size));
  } catch (const feedsmith::DocumentError&) {
    return 0;
  }
  const Value& document = parsed->root();
  for (const feedsmith::Finding& finding : feedsmith::verifyDocument(document)) {
    FUZZ_CHECK(!finding.message.empty(), "a finding without a message");
    FUZZ_CHECK(finding.pointer.empty() || finding.pointer.front() == '/', "a finding's pointer is not a JSON pointer");
    const std::string_view pointer = finding.pointer;
    const std::size_t parent = pointer.empty() ? 0 : pointer.rfind('/');
    const Value* container = pointer.empty() ? nullptr : resolve(document, pointer.substr(0, parent));
    FUZZ_CHECK(resolve(document, pointer) != nullptr || (container != nullptr && container->isObject()),
               "a finding points at no member");
  }
  return 0;
}
