// The reports of verify; see report.h.
#include "verify/report.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "util/json/writer.h"
#include "util/percent_encoding.h"
#include "util/unicode.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

// Not a source: the library's own tree, insertion-ordered.
using Json = nlohmann::ordered_json;

// A value as a JSON string: in quotes, with quotes, backslashes and control characters escaped. A source's
// texts are UTF-8 (the parser insists); a file name need not be, and then what is not UTF-8 is replaced.
std::string jsonQuoted(std::string_view text) {
  // dump() throws on invalid UTF-8 by default, so one oddly named file would end the report; the
  // replace handler writes U+FFFD for the bad bytes instead. The indent of -1 keeps the string on
  // one line, and false leaves non-ASCII letters unescaped.
  if (!unicode::isValidUtf8(text)) return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + 8);
  json::appendString(out, text);
  return out;
}

// Only a bare "s" is added, so the noun must have a regular plural: 0 gives "0 errors", 1 gives "1
// error", 1751 gives "1,751 errors".
std::string counted(std::size_t count, const char* noun) {
  return groupedDigits(count) + " " + noun + (count == 1 ? "" : "s");
}

const char* severityName(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

// An absent value is the bare word null, while a text that reads null comes out in quotes, so
// scripts can tell them apart.
std::string quotedOrNull(const std::optional<std::string>& text) { return text ? jsonQuoted(*text) : "null"; }

// One finding as an element of the report's array: indented two spaces deeper than the array, in the layout
// of a two-space indented JSON document.
std::string entryText(const Finding& finding) {
  std::string text;
  text.reserve(256 + finding.message.size() + finding.pointer.size());
  // The value is written as it stands, so it must already be JSON: quoted by jsonQuoted or a bare
  // null. `last` leaves out the comma, which JSON does not allow before a closing brace.
  const auto member = [&text](std::string_view key, const std::string& value, bool last = false) {
    text += "    \"";
    text += key;
    text += "\": ";
    text += value;
    text += last ? "\n" : ",\n";
  };
  text += "  {\n";
  member("severity", jsonQuoted(severityName(finding.severity)));
  member("code", finding.code.empty() ? std::string("null") : jsonQuoted(finding.code));
  member("pointer", jsonQuoted(finding.pointer));
  member("bundleIdentifier", quotedOrNull(finding.bundleIdentifier));
  member("message", jsonQuoted(finding.message));
  member("expected", quotedOrNull(finding.expected));
  member("found", quotedOrNull(finding.found), true);
  // No line break follows the brace, because the caller adds either ",\n" and another entry or
  // "\n]" to close the array.
  text += "  }";
  return text;
}

}  // namespace

std::string findingLine(const Finding& finding) {
  std::string line = severityName(finding.severity);
  if (!finding.pointer.empty()) line += " at " + finding.pointer;
  if (finding.bundleIdentifier) line += " (" + *finding.bundleIdentifier + ")";
  line += ": " + finding.message;
  if (finding.expected && finding.found)
    line += " Expected " + jsonQuoted(*finding.expected) + ", found " + jsonQuoted(*finding.found) + ".";
  else if (finding.expected) line += " Expected " + jsonQuoted(*finding.expected) + ".";
  else if (finding.found) line += " Found " + jsonQuoted(*finding.found) + ".";
  // Pointer, identifier and message were joined raw, so the escaping has to run over the finished
  // line.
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
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 1751, i = 1 leaves 3, giving "1,751". The check on i keeps 751 from becoming ",751".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

void TextReport::add(Finding finding) {
  (finding.severity == Severity::error ? errors_ : warnings_)++;
  // The index offered is the one push_back is about to fill, so emplace must come first; for a
  // known code it changes nothing and returns the old entry. Map and group hold the code as a
  // view, so its characters must outlive the report.
  auto [it, added] = groupOf_.emplace(finding.code, groups_.size());
  if (added) groups_.push_back(Group{finding.code, finding.severity, 0, {}});
  Group& group = groups_[it->second];
  // The count goes on after the fifth place while no further lines are built, which bounds the
  // memory per check. With 1,756 findings, five lines are kept and lines() reports 1,751 more.
  if (++group.count <= kPlacesShown) group.places.push_back(findingLine(finding));
}

std::vector<std::string> TextReport::lines(const std::filesystem::path& path) const {
  std::vector<std::string> out;
  // Two passes over the groups put errors first and keep the order of first discovery within each
  // severity, with no sorting.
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
  // The separator is written before an entry because add() cannot know whether another will
  // follow.
  std::string text = (first_ ? "[\n" : ",\n") + entryText(finding);
  first_ = false;
  std::fwrite(text.data(), 1, text.size(), out_);
}

void JsonReport::finish() {
  // If first_ is still true, not even the opening bracket was written, so the whole empty array
  // goes out here. Call this once, after the last add().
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
