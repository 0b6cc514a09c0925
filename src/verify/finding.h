// A finding of verify: one problem in a source, where it is and what was wrong,
// and the sink findings are handed to as they are found.
//
// Findings are plain records so that every check (the format of the document,
// a package compared with its entries, what the source points to) produces the
// same thing, and the report alone decides how they are shown. A source may
// hold millions of problems, so a check never keeps its findings: it hands
// each to a sink, which counts it, shows it at once or keeps only a few.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  std::string_view code;                        // of the check's row ("missing-member"); empty for a failure
};

// Where findings go, one at a time, in the order they are found.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  virtual void add(Finding finding) = 0;
};

// A sink that keeps every finding: for the few a package gives, and for tests.
class FindingList final : public FindingSink {
 public:
  std::vector<Finding> findings;
  void add(Finding finding) override { findings.push_back(std::move(finding)); }
};

// `pointer` followed by one more reference token, escaped ("~" as "~0", "/" as "~1").
std::string childPointer(std::string_view pointer, std::string_view token);
std::string childPointer(std::string_view pointer, std::size_t index);

std::size_t countOf(const std::vector<Finding>& findings, Severity severity);

}  // namespace feedsmith
