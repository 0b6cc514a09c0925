// The source operation; see source_operation.h.
#include "cli/source_operation.h"

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <new>
#include <optional>
#include <system_error>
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
#include "source/document_parser.h"
#include "source/featured_apps.h"
#include "source/file_lock.h"
#include "source/listing.h"
#include "source/source_identifier.h"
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
  source.identifier = options.identifier;
  source.subtitle = options.subtitle;
  source.description = options.description;
  source.website = options.website;
  source.iconURL = options.icon;
  source.headerURL = options.header;
  source.tintColor = options.tintColor;
  return source;
}

struct UpdatedSource {
  Json tree;
  ChangeKind change;
  DocumentOrigins origins;  // of the file's text, which the tree is written over
};

// The update steps: parse the locked source file `file` (at `path`) and merge
// `generated` into it; `packageBuild` is the imported package's build number, if
// any. `listedIdentifier` receives the identifier the file had.
UpdatedSource updateExistingSource(const Json& generated, const SourceCommand& options, int file,
                                   const std::filesystem::path& path, std::string_view packageBuild,
                                   std::optional<std::string>& listedIdentifier) {
  ParsedDocument parsed = parseDocumentFileForEditing(file, path, maxSourceFileBytes());
  if (const std::string* identifier = textMember(parsed.tree, member::identifier)) listedIdentifier = *identifier;
  auto [merged, change] = mergeIntoExisting(generated, std::move(parsed.tree), options.givenMembers(), packageBuild);
  return UpdatedSource{std::move(merged), change, std::move(parsed.origins)};
}

// The identifier `new` writes when none was given: the imported app's, else the source name's.
std::string derivedIdentifier(const Source& source) {
  std::string identifier = source.apps.empty() ? std::string() : identifierFromBundle(source.apps[0].bundleIdentifier);
  return identifier.empty() ? identifierFromName(source.name) : identifier;
}

// One mistyped `new` must not empty a catalogue: a file with anything in it is
// replaced only when asked. Checked before the import, where the location is
// known, so the refusal is immediate, and again once the file is locked.
void refuseToReplace(SourceMode mode, const std::filesystem::path& path) {
  if (mode != SourceMode::create) return;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0) return;  // nothing there to lose, or not a file: the writer says what it finds
  throw FileError("There is already a file at " + quotedText(path.string()) +
                  "; use \"feedsmith update\" to edit that source, or --force to replace it.");
}

// The members the app options give a listed app edited without its package;
// the screenshots are measured here.
Json listedAppEdits(const SourceCommand& options) {
  Json members = Json::object();
  for (const SharedOption& option : sharedOptions()) {
    if (option.level != DocumentLevel::app || !option.givenIn(options)) continue;
    const std::optional<std::string>* field = option.fieldIn(options);
    // Both screenshot lists govern the one member, measured together.
    if (field != nullptr) members[option.member] = **field;
    else if (!members.contains(option.member))
      members[option.member] = measuredScreenshotMember(options.app.appScreenshots, options.app.appIpadScreenshots);
  }
  return members;
}

// The listed app of `document` with this identifier; null when there is none.
const Json* listedApp(const Json& document, const std::string& bundleIdentifier) {
  auto apps = document.find(member::apps);
  if (apps == document.end()) return nullptr;
  std::optional<std::size_t> index = findApp(*apps, bundleIdentifier, Damaged::fails);
  return index ? &(*apps)[*index] : nullptr;
}

// The edits of `update` that follow the merge, on the merged tree.
// `release` is the imported package's change, `imported` its app as the import built it.
void applySourceEdits(Json& tree, const SourceEdits& edits, SourceOperationResult& result, const Change* release,
                      const App* imported) {
  if (!edits.featuredApps.empty()) {
    // The imported app counts as listed: it is by now.
    if (std::optional<std::string> unknown = firstUnlistedApp(tree, edits.featuredApps))
      throw UsageError("--featured-apps: the source has no app with the bundle identifier \"" + *unknown + "\".");
    setFeaturedApps(tree, edits.featuredApps);
  }
  if (edits.announce && imported != nullptr && release != nullptr) {
    const Json* app = listedApp(tree, imported->bundleIdentifier);
    if (app == nullptr) throw DocumentError("The imported app is missing from the merged source.");
    const std::string& date = imported->versions.empty() ? std::string() : imported->versions.front().date;
    NewsEntry entry =
        releaseAnnouncement(*app, imported->bundleIdentifier, release->version, release->build, date);
    NewsChange change = putNewsEntry(tree, entry);
    result.announcement.emplace(entry.identifier, change);
  }
}

}  // namespace

Json editExistingSource(const std::filesystem::path& location, std::optional<std::chrono::milliseconds> lockTimeout,
                        const std::function<void(Json&)>& edit) {
  const std::filesystem::path path = reachedPath(location);
  LockWait wait{lockTimeout, [&](const std::optional<LockHolder>& holder) {
                  console::printErrorText(console::waitingForSource(path, holder) + "\n");
                }};
  SourceLock lock = lockSourceFile(path, true, wait);
  Json tree = whileDoing("reading the source " + quotedText(path.string()),
                         [&] { return parseDocumentFile(lock.file.get(), path, maxSourceFileBytes()); });
  edit(tree);
  whileDoing("writing " + quotedText(path.string()), [&] { writeDocumentTree(tree, path); });
  return tree;
}

SourceOperationResult performSourceOperation(const SourceCommand& options, SourceMode mode,
                                             std::optional<std::chrono::milliseconds> lockTimeout,
                                             const std::optional<PackageLocation>& ipa,
                                             const std::optional<std::filesystem::path>& location,
                                             const std::optional<std::string>& bundleIdentifier,
                                             const SourceEdits& sourceEdits) {
  const bool updateExisting = mode == SourceMode::update;
  Source source = makeSource(options);

  if (location) refuseToReplace(mode, reachedPath(*location));

  SourceOperationResult result;
  std::string fileName = kDefaultFileName;
  std::optional<Json> appEdits;  // for a listed app edited without its package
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
    appEdits = listedAppEdits(options);
  }

  if (!updateExisting && !source.identifier) {
    source.identifier = derivedIdentifier(source);
    result.identifierDerived = true;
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
  refuseToReplace(mode, result.outputPath);
  std::optional<std::string> listedIdentifier;
  std::optional<DocumentOrigins> origins;  // an update writes over the file's own text
  if (updateExisting) {
    UpdatedSource updated = whileDoing("reading the source " + quotedText(result.outputPath.string()), [&] {
      return updateExistingSource(tree, options, lock.file.get(), result.outputPath,
                                  imported ? imported->build : std::string(), listedIdentifier);
    });
    tree = std::move(updated.tree);
    origins = std::move(updated.origins);
    if (imported) imported->kind = updated.change;
    // Only an added app or version lacks its address; a refreshed one keeps what the source says.
    if (updated.change == ChangeKind::mergedApp) result.remindToUpload = false;
    if (appEdits) {
      std::string name = editListedApp(tree, *bundleIdentifier, *appEdits);
      result.changes.push_back(Change{ChangeKind::mergedApp, *bundleIdentifier, {}, {}, std::move(name)});
    } else if (!imported) {
      result.changes.push_back(Change{ChangeKind::modifiedSource, {}, {}, {}, {}});
    }
    applySourceEdits(tree, sourceEdits, result, imported ? &*imported : nullptr,
                     ipa && !source.apps.empty() ? &source.apps.back() : nullptr);
  }
  if (imported) result.changes.push_back(std::move(*imported));

  whileDoing("writing " + quotedText(result.outputPath.string()), [&] {
    if (origins) writeEditedDocumentTree(tree, *origins, lock.file.get(), result.outputPath);
    else writeDocumentTree(tree, result.outputPath);
  });
  if (updateExisting && listedIdentifier && options.identifier && *listedIdentifier != *options.identifier)
    console::printErrorText(console::identifierChangedWarning(*listedIdentifier, *options.identifier) + "\n");
  result.document = std::move(tree);
  return result;
}

}  // namespace feedsmith
