// How verify shows its findings: one line each and a summary for people, or
// one JSON document for scripts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "verify/finding.h"

namespace feedsmith {

inline constexpr std::string_view kUnableToVerify = "\u274C Unable to verify source.";

// "error at /apps/0/versions/0/size (com.example.notes): <message> Expected "1234", found "1200"."
// Control characters from the source or a file name are shown escaped, never sent to the terminal.
std::string findingLine(const Finding& finding);

// "✅ No problems found in source at <path>", "⚠️ Found 1 warning in source at <path>",
// "❌ Found 2 errors and 1 warning in source at <path>".
std::string verifySummary(const std::vector<Finding>& findings, const std::filesystem::path& path);

// An array of objects with "severity", "pointer", "bundleIdentifier", "message", "expected" and "found"
// (null where a finding has none), indented by two spaces, ending with a line break.
std::string findingsDocument(const std::vector<Finding>& findings);

}  // namespace feedsmith
