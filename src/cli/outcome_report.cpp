// The JSON outcome of a writing command; see outcome_report.h.
#include "cli/outcome_report.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace feedsmith {
namespace {

// Not a source: the library's own tree, insertion-ordered.
using Json = nlohmann::ordered_json;

// An empty text means the change has no such value, so "" is written as null and "1.2" as "1.2".
Json textOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string rendered(const Json& document) {
  // The default error handler would throw on invalid UTF-8, such as a path with stray bytes; the
  // false leaves non-ASCII characters unescaped.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string outcomeDocument(const OutcomeReport& report) {
  // Keys print in the order they are first assigned, so moving an assignment below changes the
  // output.
  Json document = Json::object();
  document["command"] = report.command;
  document["source"] = report.source.string();
  Json changes = Json::array();
  for (const Change& change : report.changes) {
    Json entry = Json::object();
    entry["kind"] = std::string(changeKindName(change.kind));
    entry["bundleIdentifier"] = textOrNull(change.bundleIdentifier);
    entry["version"] = textOrNull(change.version);
    entry["build"] = textOrNull(change.build);
    changes.push_back(std::move(entry));
  }
  for (const OutcomeReport::News& news : report.news) {
    Json entry = Json::object();
    using Kind = OutcomeReport::News::Kind;
    entry["kind"] = news.kind == Kind::added      ? "addedNews"
                    : news.kind == Kind::modified ? "modifiedNews"
                                                  : "removedNews";
    entry["identifier"] = news.identifier;
    // Explicit nulls give news entries the same keys as app changes, so a reader can look them up
    // without testing the kind first.
    entry["bundleIdentifier"] = nullptr;
    entry["version"] = nullptr;
    entry["build"] = nullptr;
    changes.push_back(std::move(entry));
  }
  document["changes"] = std::move(changes);
  document["warnings"] = report.warnings;
  document["reminders"] = report.reminders;
  // Without a diff the key is left out, not null.
  if (report.diff) document["diff"] = *report.diff;
  return rendered(document);
}

// Shares the rendering above, so a message with broken UTF-8 cannot throw while a failure is being
// reported.
std::string failureDocument(const std::string& message) {
  Json document = Json::object();
  document["error"] = message;
  return rendered(document);
}

}  // namespace feedsmith
