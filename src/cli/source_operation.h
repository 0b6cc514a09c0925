// The source operation that `new` and `update` both run: build the source from
// the options, import the .ipa when one is given, merge into the existing file
// for `update`, and write the document once, atomically, at the end.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "source/changes.h"
#include "source/news_edit.h"
#include "source/records.h"

namespace feedsmith {

inline constexpr const char* kDefaultSourceName = "My Korvane Source";
inline constexpr const char* kDefaultFileName = "my_source.json";

struct SourceOperationResult {
  std::filesystem::path outputPath;       // where the document was written: the real folder and the name given
  // What the run changed, in order: one record per package merged, app or
  // version edited, app or version removed; modifiedSource when the run
  // changed only source members.
  ChangeList changes;
  // An app or version was added with no download address but the placeholder.
  bool remindToUpload = false;
  bool identifierDerived = false;  // `new` was given no --identifier and made one up
  Json document;                          // the tree that was written
  // The announcement of the imported version, when one was asked for: its identifier and what became of it.
  std::optional<std::pair<std::string, NewsChange>> announcement;
};

// What `update` does to the source beyond the merge.
struct SourceEdits {
  std::vector<std::string> featuredApps;  // the whole list, when not empty
  bool announce = false;                  // a news entry for the imported version
};

// Locks the existing source at `path` (waiting, and saying so, while another
// run holds it, for at most `lockTimeout` when one is given), parses it, lets
// `edit` change the tree and writes the result over the file atomically. When
// `edit` throws, nothing is written. Returns the tree that was written.
Json editExistingSource(const std::filesystem::path& path, std::optional<std::chrono::milliseconds> lockTimeout,
                        const std::function<void(Json&)>& edit);

// `new` writes a source afresh, where there is no file or an empty one; with
// --force it replaces whatever file is there; `update` edits the one that exists.
enum class SourceMode { create, replace, update };

// Throws the error of the step that failed; nothing is written then. With a
// bundle identifier and an .ipa, the package must be that app; with one and no
// .ipa (only `update` passes one), the app options edit that listed app. The
// file at the output location is locked from before it is read until it has
// been replaced, so concurrent runs on one source take turns; a run that has to
// wait says so on standard error, and fails once it has waited `lockTimeout`, when one is given.
// SourceMode::create fails with a FileError,
// the file untouched, where the output location holds a file that is not empty.
SourceOperationResult performSourceOperation(const SourceCommand& options, SourceMode mode,
                                             std::optional<std::chrono::milliseconds> lockTimeout,
                                             const std::optional<PackageLocation>& ipa,
                                             const std::optional<std::filesystem::path>& location,
                                             const std::optional<std::string>& bundleIdentifier = std::nullopt,
                                             const SourceEdits& edits = {});

}  // namespace feedsmith
