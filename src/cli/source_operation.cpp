// The source operation; see source_operation.h.
#include "cli/source_operation.h"

#include <new>

#include "cli/option_table.h"
#include "import/app_edit.h"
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

}  // namespace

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

std::string readSourceFile(const std::filesystem::path& path) {
  // Only a regular file can be written back in place.
  return readRegularFile(path, static_cast<std::size_t>(maxSourceFileBytes()));
}

std::pair<Json, SourceChange> updateExistingSource(const Json& generated, const SourceCommand& options, int file,
                                                   const std::filesystem::path& path, std::string_view packageBuild) {
  return mergeIntoExisting(generated, parseDocumentFile(file, path, maxSourceFileBytes()), options.givenMembers(),
                           packageBuild);
}

Json listedAppEdits(const SourceCommand& options) {
  Json members = Json::object();
  for (const SharedOption& option : sharedOptions()) {
    if (option.level != DocumentLevel::app || !option.givenIn(options)) continue;
    members[option.member] =
        option.field != nullptr ? Json(*(options.*option.field)) : measuredScreenshotList(options.appScreenshots);
  }
  return members;
}

SourceOperationResult performSourceOperation(const SourceCommand& options, bool updateExisting,
                                             const std::optional<std::filesystem::path>& ipaURL,
                                             const std::optional<std::filesystem::path>& location,
                                             const std::optional<std::string>& bundleIdentifier) {
  Source source = makeSource(options);

  SourceOperationResult result;
  std::string fileName = kDefaultFileName;
  std::optional<Json> edits;  // for a listed app edited without its package
  if (ipaURL) {
    AppOptions appOptions = options.appOptions();
    appOptions.bundleIdentifier = bundleIdentifier;
    AddedApp added = whileDoing("importing " + quotedText(ipaURL->string()),
                                [&] { return addImportedApp(source, appOptions, *ipaURL); });
    fileName = std::move(added.fileName);
    result.app = console::AppNaming{std::move(added.bundleName), std::move(added.version),
                                    std::move(added.buildVersion)};
  } else if (bundleIdentifier) {
    // Measured before the source is read, as an import is.
    edits = listedAppEdits(options);
  }

  Json tree = encodeSourceDocument(source);
  if (updateExisting && !location)
    throw ValidationError("You must provide a valid path to an existing source JSON file.");
  result.outputURL = reachedPath(location ? *location : std::filesystem::absolute(fileName));
  // Taken after the import, which can be long, and held until the replacement is in place.
  SourceLock lock = lockSourceFile(result.outputURL, updateExisting, [&] {
    console::printErrorText(console::waitingForSource(result.outputURL) + "\n");
  });
  if (updateExisting) {
    auto [merged, change] = whileDoing("reading the source " + quotedText(result.outputURL.string()), [&] {
      return updateExistingSource(tree, options, lock.file.get(), result.outputURL,
                                  result.app ? result.app->buildVersion : std::string());
    });
    tree = std::move(merged);
    result.change = change;
    if (edits) {
      result.app = console::AppNaming{editListedApp(tree, *bundleIdentifier, *edits), {}, {}};
      result.change = SourceChange::mergedApp;
    }
  }

  whileDoing("writing " + quotedText(result.outputURL.string()), [&] { writeDocumentTree(tree, result.outputURL); });
  result.document = std::move(tree);
  return result;
}

}  // namespace feedsmith
