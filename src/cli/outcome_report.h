// What a writing command (`new`, `update`, `remove`) did, as one JSON object
// on standard output for scripts (--format json):
//   {"command", "source" (the path), "changes": [{"kind", "bundleIdentifier",
//    "version", "build"}], "warnings": [...], "reminders": [...]}
// with "diff" on a dry run, and {"error": "..."} when the command failed.
// Built from the same change list as the outcome lines, so both say the same.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "source/changes.h"

namespace feedsmith {

struct OutcomeReport {
  std::string command;  // "new", "update", "remove", "news add", "news remove"
  std::filesystem::path source;
  ChangeList changes;
  // News entries added, replaced or removed, listed after the changes as
  // "addedNews", "modifiedNews" or "removedNews" with their "identifier".
  struct News {
    enum class Kind { added, modified, removed };
    std::string identifier;
    Kind kind = Kind::added;
  };
  std::vector<News> news;
  std::vector<std::string> warnings, reminders;  // without their sign
  std::optional<std::string> diff;               // on a dry run: the unified diff, uncoloured
};

// The object as text, with a final line break. Outside text that is not UTF-8 is replaced, never refused.
std::string outcomeDocument(const OutcomeReport& report);
std::string failureDocument(const std::string& message);

}  // namespace feedsmith
