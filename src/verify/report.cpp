// The report of verify; see report.h.
#include "verify/report.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "util/percent_encoding.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

// A value as a JSON string: in quotes, with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

const char* severityName(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

Json textOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::string findingLine(const Finding& finding) {
  std::string line = severityName(finding.severity);
  if (!finding.pointer.empty()) line += " at " + finding.pointer;
  if (finding.bundleIdentifier) line += " (" + *finding.bundleIdentifier + ")";
  line += ": " + finding.message;
  if (finding.expected && finding.found)
    line += " Expected " + quoted(*finding.expected) + ", found " + quoted(*finding.found) + ".";
  else if (finding.expected) line += " Expected " + quoted(*finding.expected) + ".";
  else if (finding.found) line += " Found " + quoted(*finding.found) + ".";
  return visibleText(line);
}

std::string verifySummary(const std::vector<Finding>& findings, const std::filesystem::path& path) {
  const std::size_t errors = countOf(findings, Severity::error);
  const std::size_t warnings = countOf(findings, Severity::warning);
  const std::string where = " in source at " + renderPath(path);
  if (errors == 0 && warnings == 0) return "\u2705 No problems found" + where;
  if (errors == 0) return "\u26A0\uFE0F Found " + counted(warnings, "warning") + where;
  std::string summary = "\u274C Found " + counted(errors, "error");
  if (warnings > 0) summary += " and " + counted(warnings, "warning");
  return summary + where;
}

std::string findingsDocument(const std::vector<Finding>& findings) {
  Json list = Json::array();
  for (const Finding& finding : findings) {
    Json entry = Json::object();
    entry["severity"] = severityName(finding.severity);
    entry["pointer"] = finding.pointer;
    entry["bundleIdentifier"] = textOrNull(finding.bundleIdentifier);
    entry["message"] = finding.message;
    entry["expected"] = textOrNull(finding.expected);
    entry["found"] = textOrNull(finding.found);
    list.push_back(std::move(entry));
  }
  // A source's texts are valid UTF-8 (the parser insists), but a file name need not be.
  return list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace feedsmith
