// How verify shows its findings: grouped by check for people, or streamed as
// one JSON document for scripts. Both are sinks, so findings are shown or
// counted as they arrive and never all held: a source with millions of
// problems costs no more memory than one with a few.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "verify/finding.h"

namespace feedsmith {

inline constexpr std::string_view kUnableToVerify = "\u274C Unable to verify source.";

// How many places of one check the text report shows.
inline constexpr std::size_t kPlacesShown = 5;

// "error at /apps/0/versions/0/size (com.example.notes): <message> Expected "1234", found "1200"."
// Control characters from the source or a file name are shown escaped, never sent to the terminal.
std::string findingLine(const Finding& finding);

// "✅ No problems found in source at <path>", "⚠️ Found 1 warning in source at <path>",
// "❌ Found 2 errors and 1 warning in source at <path>".
std::string verifySummary(std::size_t errors, std::size_t warnings, const std::filesystem::path& path);

// 1751 as "1,751": counts as people read them.
std::string groupedDigits(std::size_t count);

// The text report: per check a count and its first places. Errors come before
// warnings; within each, checks in the order they were first found.
class TextReport final : public FindingSink {
 public:
  void add(Finding finding) override;
  std::size_t errors() const { return errors_; }
  std::size_t warnings() const { return warnings_; }
  // "missing-member: 3 errors", its places indented ("  error at …"), "  and 1,751 more"; then the summary.
  std::vector<std::string> lines(const std::filesystem::path& path) const;

 private:
  struct Group {
    std::string_view code;
    Severity severity;
    std::size_t count = 0;
    std::vector<std::string> places;  // the first kPlacesShown lines
  };
  std::vector<Group> groups_;
  std::unordered_map<std::string_view, std::size_t> groupOf_;
  std::size_t errors_ = 0, warnings_ = 0;
};

// The JSON report, written to `out` as findings arrive: an array of objects
// with "severity", "code", "pointer", "bundleIdentifier", "message",
// "expected" and "found" (null where a finding has none), indented by two
// spaces; finish() closes it with a line break.
class JsonReport final : public FindingSink {
 public:
  explicit JsonReport(std::FILE* out) : out_(out) {}
  void add(Finding finding) override;
  void finish();
  std::size_t errors() const { return errors_; }

 private:
  std::FILE* out_;
  bool first_ = true;
  std::size_t errors_ = 0;
};

// The whole JSON report of `findings` at once, as JsonReport writes it.
std::string findingsDocument(const std::vector<Finding>& findings);

}  // namespace feedsmith
