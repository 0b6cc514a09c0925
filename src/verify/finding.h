// A finding of verify: one problem in a source, where it is and what was wrong.
//
// Findings are plain records so that every check (the format of the document,
// a package compared with its entries, what the source points to) produces the
// same thing, and the report alone decides how they are shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/records.h"

namespace feedsmith {

// An error makes clients fail or misbehave; a warning is worth fixing but harmless to publish.
enum class Severity { error, warning };

struct Finding {
  Severity severity = Severity::error;
  std::string pointer;                          // JSON pointer of the member: "/apps/2/versions/0/sha256"
  std::optional<std::string> bundleIdentifier;  // of the app the member belongs to, where there is one
  std::string message;                          // a sentence
  std::optional<std::string> expected;          // what would be right, as text
  std::optional<std::string> found;             // what the source holds, as text
};

// `pointer` followed by one more reference token, escaped ("~" as "~0", "/" as "~1").
std::string childPointer(std::string_view pointer, std::string_view token);
std::string childPointer(std::string_view pointer, std::size_t index);

std::size_t countOf(const std::vector<Finding>& findings, Severity severity);

}  // namespace feedsmith
