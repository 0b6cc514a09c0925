// The source operation; see source_operation.h.
#include "cli/source_operation.h"

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/option_table.h"
#include "import/measured_screenshots.h"
#include "import/app_step.h"
#include "source/app_edit.h"
#include "source/atomic_write.h"
#include "source/document.h"
#include "source/file_lock.h"
#include "source/source_location.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

// Runs `step`; an allocation failure inside it becomes a message saying what was being done.
template <typename Step>
auto whileDoing(const std::string& what, Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError("Out of memory while " + what + ".");
  }
}

// The source-level options as a Source with no apps; "My Korvane Source" when no name was given.
Source makeSource(const SourceCommand& options) {
  Source source;
  source.name = options.name.value_or(kDefaultSourceName);
  source.subtitle = options.subtitle;
  source.description = options.description;
  source.website = options.website;
  source.iconURL = options.icon;
  source.headerURL = options.header;
  source.tintColor = options.tintColor;
  return source;
}

// The update steps: parse the locked source file `file` (at `path`) and merge
// `generated` into it; `packageBuild` is the imported package's build number, if any.
std::pair<Json, ChangeKind> updateExistingSource(const Json& generated, const SourceCommand& options, int file,
                                                   const std::filesystem::path& path,
                                                   std::string_view packageBuild = {}) {
  return mergeIntoExisting(generated, parseDocumentFile(file, path, maxSourceFileBytes()), options.givenMembers(),
                           packageBuild);
}

// The members the app options give a listed app edited without its package;
// the screenshots are measured here.
Json listedAppEdits(const SourceCommand& options) {
  Json members = Json::object();
  for (const SharedOption& option : sharedOptions()) {
    if (option.level != DocumentLevel::app || !option.givenIn(options)) continue;
    const std::optional<std::string>* field = option.fieldIn(options);
    members[option.member] = field != nullptr ? Json(**field) : measuredScreenshotList(options.app.appScreenshots);
  }
  return members;
}

}  // namespace

SourceOperationResult performSourceOperation(const SourceCommand& options, SourceMode mode,
                                             std::optional<std::chrono::milliseconds> lockTimeout,
                                             const std::optional<PackageLocation>& ipa,
                                             const std::optional<std::filesystem::path>& location,
                                             const std::optional<std::string>& bundleIdentifier) {
  const bool updateExisting = mode == SourceMode::update;
  Source source = makeSource(options);

  SourceOperationResult result;
  std::string fileName = kDefaultFileName;
  std::optional<Json> edits;  // for a listed app edited without its package
  std::optional<Change> imported;
  if (ipa) {
    AppOptions appOptions = options.appOptions();
    appOptions.bundleIdentifier = bundleIdentifier;
        AddedApp added =
        whileDoing("importing " + quotedText(ipa->shown()), [&] { return addImportedApp(source, appOptions, *ipa); });
    for (const std::string& notice : added.notices) console::printErrorText(visibleText(notice) + "\n");
    fileName = std::move(added.fileName);
    imported = Change{ChangeKind::addedApp, source.apps.back().bundleIdentifier, std::move(added.version),
                      std::move(added.buildVersion), std::move(added.bundleName)};
    result.remindToUpload = !options.app.versionDownloadURL && !ipa->remote();
  } else if (bundleIdentifier) {
    // Measured before the source is read, as an import is.
    edits = listedAppEdits(options);
  }

  Json tree = encode(source);
  if (updateExisting && !location)
    throw ValidationError("You must provide a valid path to an existing source JSON file.");
  result.outputPath = reachedPath(location ? *location : std::filesystem::absolute(fileName));
  // Taken after the import, which can be long, and held until the replacement is in place.
  LockWait wait{lockTimeout, [&](const std::optional<LockHolder>& holder) {
                  console::printErrorText(console::waitingForSource(result.outputPath, holder) + "\n");
                }};
  SourceLock lock = lockSourceFile(result.outputPath, updateExisting, wait);
  if (updateExisting) {
    auto [merged, change] = whileDoing("reading the source " + quotedText(result.outputPath.string()), [&] {
      return updateExistingSource(tree, options, lock.file.get(), result.outputPath,
                                  imported ? imported->build : std::string());
    });
    tree = std::move(merged);
    if (imported) imported->kind = change;
    // Only an added app or version lacks its address; a refreshed one keeps what the source says.
    if (change == ChangeKind::mergedApp) result.remindToUpload = false;
    if (edits) {
      std::string name = editListedApp(tree, *bundleIdentifier, *edits);
      result.changes.push_back(Change{ChangeKind::mergedApp, *bundleIdentifier, {}, {}, std::move(name)});
    } else if (!imported) {
      result.changes.push_back(Change{ChangeKind::modifiedSource, {}, {}, {}, {}});
    }
  }
  if (imported) result.changes.push_back(std::move(*imported));

  whileDoing("writing " + quotedText(result.outputPath.string()), [&] { writeDocumentTree(tree, result.outputPath); });
  result.document = std::move(tree);
  return result;
}

}  // namespace feedsmith
