// The reports of verify; see report.h.
#include "verify/report.h"

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/percent_encoding.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

// Not a source: the library's own tree, insertion-ordered.
using Json = nlohmann::ordered_json;

// A value as a JSON string: in quotes, with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string counted(std::size_t count, const char* noun) {
  return groupedDigits(count) + " " + noun + (count == 1 ? "" : "s");
}

const char* severityName(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

Json textOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// One finding as an element of the report's array: indented two spaces deeper than the array.
std::string entryText(const Finding& finding) {
  Json entry = Json::object();
  entry["severity"] = severityName(finding.severity);
  entry["code"] = finding.code.empty() ? Json(nullptr) : Json(std::string(finding.code));
  entry["pointer"] = finding.pointer;
  entry["bundleIdentifier"] = textOrNull(finding.bundleIdentifier);
  entry["message"] = finding.message;
  entry["expected"] = textOrNull(finding.expected);
  entry["found"] = textOrNull(finding.found);
  // A source's texts are valid UTF-8 (the parser insists), but a file name need not be.
  std::string text = entry.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string indented = "  ";
  indented.reserve(text.size() + 64);
  for (char c : text) {
    indented.push_back(c);
    if (c == '\n') indented += "  ";
  }
  return indented;
}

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

std::string verifySummary(std::size_t errors, std::size_t warnings, const std::filesystem::path& path) {
  const std::string where = " in source at " + renderPath(path);
  if (errors == 0 && warnings == 0) return "\u2705 No problems found" + where;
  if (errors == 0) return "\u26A0\uFE0F Found " + counted(warnings, "warning") + where;
  std::string summary = "\u274C Found " + counted(errors, "error");
  if (warnings > 0) summary += " and " + counted(warnings, "warning");
  return summary + where;
}

std::string groupedDigits(std::size_t count) {
  std::string digits = std::to_string(count), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

void TextReport::add(Finding finding) {
  (finding.severity == Severity::error ? errors_ : warnings_)++;
  auto [it, added] = groupOf_.emplace(finding.code, groups_.size());
  if (added) groups_.push_back(Group{finding.code, finding.severity, 0, {}});
  Group& group = groups_[it->second];
  if (++group.count <= kPlacesShown) group.places.push_back(findingLine(finding));
}

std::vector<std::string> TextReport::lines(const std::filesystem::path& path) const {
  std::vector<std::string> out;
  for (Severity severity : {Severity::error, Severity::warning}) {
    for (const Group& group : groups_) {
      if (group.severity != severity) continue;
      out.push_back(std::string(group.code) + ": " + counted(group.count, severityName(severity)));
      for (const std::string& place : group.places) out.push_back("  " + place);
      if (group.count > group.places.size())
        out.push_back("  and " + groupedDigits(group.count - group.places.size()) + " more");
    }
  }
  out.push_back(verifySummary(errors_, warnings_, path));
  return out;
}

void JsonReport::add(Finding finding) {
  if (finding.severity == Severity::error) ++errors_;
  std::string text = (first_ ? "[\n" : ",\n") + entryText(finding);
  first_ = false;
  std::fwrite(text.data(), 1, text.size(), out_);
}

void JsonReport::finish() {
  const std::string_view end = first_ ? "[]\n" : "\n]\n";
  std::fwrite(end.data(), 1, end.size(), out_);
}

std::string findingsDocument(const std::vector<Finding>& findings) {
  if (findings.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < findings.size(); ++i) out += (i > 0 ? ",\n" : "") + entryText(findings[i]);
  return out + "\n]\n";
}

}  // namespace feedsmith
