// The source operation that `new`, `update` and `remove` run: build the source
// from the options, import every package given, merge them into the existing
// file for `update`, edit or remove what the options name, and write the
// document once, atomically, at the end. Either all of it is written or,
// when any step fails, nothing is.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "import/package_location.h"
#include "source/changes.h"
#include "source/listing.h"
#include "source/news_edit.h"
#include "source/records.h"
#include "util/json/document.h"

namespace feedsmith {

inline constexpr const char* kDefaultSourceName = "My Korvane Source";
inline constexpr const char* kDefaultFileName = "my_source.json";

// What a dry run keeps in place of the write: the file's text before (none
// when there was no file) and the text the run would have written.
struct SourceTexts {
  std::optional<std::string> before;
  std::string after;
};

struct SourceOperationResult {
  std::filesystem::path outputPath;  // where the document was written: the real folder and the name given
  // What the run changed, in order: one record per package merged, app or
  // version edited, app or version removed; modifiedSource when the run
  // changed only source members.
  ChangeList changes;
  // An app or version was added with no download address but the placeholder.
  bool remindToUpload = false;
  bool identifierDerived = false;  // `new` was given no --identifier and made one up
  json::Document document;         // what was written, or on a dry run would have been
  // The announcement of each imported version, when asked for: its identifier and what became of it.
  std::vector<std::pair<std::string, NewsChange>> announcements;
  SourceTexts texts;  // on a dry run only
};

// What `update` does to the source beyond the merge.
struct SourceEdits {
  std::vector<std::string> featuredApps;  // the whole list, when not empty
  bool announce = false;                  // a news entry for each imported version
};

// Locks the existing source at `path` (waiting, and saying so, while another
// run holds it, for at most `lockTimeout` when one is given), parses it, lets
// `edit` change the document and writes the result over the file's own text
// atomically. When `edit` throws, nothing is written. Returns the document
// that was written. With `dryRun`, nothing is written either: the texts before
// and after are kept there instead.
json::Document editExistingSource(const std::filesystem::path& path,
                                  std::optional<std::chrono::milliseconds> lockTimeout,
                                  const std::function<void(json::Document&)>& edit, SourceTexts* dryRun = nullptr);

// `new` writes a source afresh, where there is no file or an empty one; with
// --force it replaces whatever file is there; `update` edits the one that exists.
enum class SourceMode { create, replace, update };

// What a run of `new` or `update` asks for.
struct SourceRequest {
  SourceMode mode = SourceMode::create;
  SourceCommand options;  // the description file already read into the version description
  // As given: a folder stands for every .ipa in it.
  std::vector<PackageLocation> packages;
  std::optional<std::filesystem::path> location;
  // With packages, the app they must be; without, the listed app the app options edit.
  std::optional<std::string> bundleIdentifier;
  // Without packages, the listed version of that app the version options edit.
  std::optional<VersionChoice> version;
  // Each app the run imports or edits keeps this many of its newest versions.
  std::optional<std::size_t> keepVersions;
  SourceEdits edits;                                     // `update` only
  std::optional<std::chrono::milliseconds> lockTimeout;  // none: wait for another run as long as it takes
  bool dryRun = false;  // everything but the write; the result holds the texts before and after
};

// Throws the error of the step that failed; nothing is written then. The file
// at the output location is locked from before it is read until it has been
// replaced, so concurrent runs on one source take turns; a run that has to
// wait says so on standard error, and fails once it has waited the request's
// lockTimeout, when one is given. SourceMode::create fails with a FileError,
// the file untouched, where the output location holds a file that is not empty.
SourceOperationResult performSourceOperation(const SourceRequest& request);

// What `remove` asks for: the app, or one of its versions.
struct RemovalRequest {
  std::filesystem::path sourcePath;  // absolute
  std::string bundleIdentifier;
  std::optional<VersionChoice> version;
  std::optional<std::chrono::milliseconds> lockTimeout;  // none: wait for another run as long as it takes
  bool dryRun = false;
};

// Removes under the same lock and with the same atomic write as `update`.
SourceOperationResult performRemoval(const RemovalRequest& request);

}  // namespace feedsmith
