// Merging a generated source into an existing document.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "source/changes.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

// The three kinds of object in a source whose members an option can govern.
enum class DocumentLevel { source, app, version };

// The members whose options were given on the command line. Only whether an
// option was given matters here; its value reaches the merge through the
// generated document, and a given value always replaces the existing one.
struct GivenMembers {
  std::set<std::pair<DocumentLevel, std::string>, std::less<>> members;

  void add(DocumentLevel level, std::string_view key) { members.emplace(level, std::string(key)); }
  bool contains(DocumentLevel level, std::string_view key) const {
    return members.find(std::pair<DocumentLevel, std::string>(level, key)) != members.end();
  }
};

// `packageBuild` is the imported package's build number: an existing entry of
// the imported version that names it is the matching entry. Throws
// DocumentError when the existing document has a shape that cannot be edited.
// The existing document is edited in place; what it takes from `generated`
// (of another document) is copied into it.
ChangeKind mergeIntoExisting(const json::Value& generated, json::Document& existing, const GivenMembers& given,
                             std::string_view packageBuild = {});

// Older clients read the release from the app itself ("version",
// "downloadURL", ...); where an app carries those members, they take the
// values of its first (newest) entry in "versions". Every edit of an app's
// versions ends with this, so both kinds of client agree.
void refreshAppLevelRelease(json::Document& document, json::Value& app);

}  // namespace feedsmith
