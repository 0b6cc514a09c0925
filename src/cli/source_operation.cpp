// The source operation; see source_operation.h.
#include "cli/source_operation.h"

#include <new>

#include "import/app_step.h"
#include "source/atomic_write.h"
#include "source/document.h"
#include "source/file_lock.h"
#include "source/source_location.h"
#include "util/errors.h"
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

std::pair<Json, SourceChange> updateExistingSource(const Json& generated, const SourceCommand& options, int file,
                                                   const std::filesystem::path& path) {
  return mergeIntoExisting(generated, parseDocumentFile(file, path, maxSourceFileBytes()), options.mergeOptions());
}

SourceOperationResult performSourceOperation(const SourceCommand& options, bool updateExisting,
                                             const std::optional<std::filesystem::path>& ipaURL,
                                             const std::optional<std::filesystem::path>& location) {
  Source source = makeSource(options);

  SourceOperationResult result;
  std::string fileName = kDefaultFileName;
  if (ipaURL) {
    AddedApp added = whileDoing("importing " + quotedText(ipaURL->string()),
                                [&] { return addImportedApp(source, options.appOptions(), *ipaURL); });
    fileName = std::move(added.fileName);
    result.app = console::AppNaming{std::move(added.bundleName), std::move(added.version),
                                    std::move(added.buildVersion)};
  }

  Json tree = encodeSourceDocument(source);
  if (updateExisting && !location)
    throw ValidationError("You must provide a valid path to an existing source JSON file.");
  result.outputURL = reachedPath(location ? *location : std::filesystem::absolute(fileName));
  // Taken after the import, which can be long, and held until the replacement is in place.
  SourceLock lock = lockSourceFile(result.outputURL, updateExisting, [&] {
    console::printNotice(console::waitingForSource(result.outputURL));
  });
  if (updateExisting) {
    auto [merged, change] = whileDoing("reading the source " + quotedText(result.outputURL.string()), [&] {
      return updateExistingSource(tree, options, lock.file.get(), result.outputURL);
    });
    tree = std::move(merged);
    result.change = change;
  }

  whileDoing("writing " + quotedText(result.outputURL.string()), [&] { writeDocumentTree(tree, result.outputURL); });
  result.document = std::move(tree);
  return result;
}

}  // namespace feedsmith
