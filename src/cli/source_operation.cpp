// The source operation; see source_operation.h.
//
// Every package is imported before the source is locked and read, since
// imports can be long; the merges, edits and removals then happen on the document
// in memory, so a failure anywhere leaves the file as it was.
#include "cli/source_operation.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/option_table.h"
#include "import/app_step.h"
#include "import/measured_screenshots.h"
#include "import/package_list.h"
#include "net/address.h"
#include "source/app_edit.h"
#include "source/atomic_write.h"
#include "source/document.h"
#include "source/document_parser.h"
#include "source/edited_document.h"
#include "source/featured_apps.h"
#include "source/file_lock.h"
#include "source/listing.h"
#include "source/merge.h"
#include "source/release_date.h"
#include "source/removal.h"
#include "source/source_identifier.h"
#include "source/source_location.h"
#include "source/version_edit.h"
#include "util/errors.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "util/json/writer.h"
#include "util/percent_encoding.h"
#include "util/user_warning.h"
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
json::Document listedAppEdits(const SourceCommand& options) {
  json::Document members;
  members.setRoot(members.object({}));
  for (const SharedOption& option : sharedOptions()) {
    if (option.level != DocumentLevel::app || !option.givenIn(options)) continue;
    const std::optional<std::string>* field = option.fieldIn(options);
    // Both screenshot lists govern the one member, measured together.
    if (field != nullptr) {
      members.set(members.root(), option.member, field->has_value() ? members.string(**field) : json::Value());
    } else if (members.root().find(option.member) == nullptr) {
      members.set(members.root(), option.member,
                  measuredScreenshotMember(members, options.app.appScreenshots, options.app.appIpadScreenshots));
    }
  }
  return members;
}

// The members the version options give a listed version edited without its package.
json::Document listedVersionEdits(const SourceCommand& options) {
  json::Document members;
  json::Value& edits = members.root() = members.object({});
  const AppOptions& app = options.app;
  if (app.versionDownloadURL) members.set(edits, member::downloadURL, members.string(*app.versionDownloadURL));
  if (app.versionDate)
    members.set(edits, memberOf(AppVersion::CodingKeys, "date"), members.string(resolveVersionDate(app.versionDate)));
  if (app.versionDescription)
    members.set(edits, memberOf(AppVersion::CodingKeys, "localizedDescription"),
                members.string(*app.versionDescription));
  return members;
}

// The base, a "/" where it does not end with one, and the package's file name as one path segment.
std::string addressUnderBase(const std::string& base, const PackageLocation& package) {
  std::string address = base;
  if (address.empty() || address.back() != '/') address += '/';
  return address + percentEncodeSegment(packageFileName(package));
}

// One package imported, as the merge takes it.
struct ImportedPackage {
  Source source;  // the source options and just this app
  Change change;
  GivenMembers given;
  bool addressKnown = false;  // the version carries a real download address
  std::string fileName;       // derived from the app's name, for `new`
};

ImportedPackage importPackage(const SourceRequest& request, const PackageLocation& package,
                              const DownloadedPackage* fetched) {
  const SourceCommand& options = request.options;
  AppOptions appOptions = options.appOptions();
  appOptions.bundleIdentifier = request.bundleIdentifier;
  if (options.downloadURLBase) appOptions.versionDownloadURL = addressUnderBase(*options.downloadURLBase, package);
  else if (!appOptions.versionDownloadURL && !package.publishedAddress.empty())
    appOptions.versionDownloadURL = withoutCredentials(package.publishedAddress);  // a served address is public

  ImportedPackage imported;
  imported.source = makeSource(options);
  AddedApp added = whileDoing("importing " + quotedText(package.shown()),
                              [&] { return addImportedApp(imported.source, appOptions, package, fetched); });
  for (const std::string& notice : added.notices) warnUserLine(visibleText(notice));

  imported.addressKnown = appOptions.versionDownloadURL.has_value() || package.remote();
  imported.given = options.givenMembers();
  // The address the package was given or fetched from is where it is published, also for a listed version.
  if (imported.addressKnown) imported.given.add(DocumentLevel::version, member::downloadURL);
  imported.change = Change{ChangeKind::addedApp, imported.source.apps.back().bundleIdentifier, std::move(added.version),
                           std::move(added.buildVersion), std::move(added.bundleName)};
  imported.fileName = std::move(added.fileName);
  return imported;
}

// Merges one package into `tree` and records what it changed.
void mergePackage(json::Document& tree, ImportedPackage& package, SourceOperationResult& result) {
  const json::Document generated = encodedDocument(package.source);
  const ChangeKind kind = mergeIntoExisting(generated.root(), tree, package.given, package.change.build);
  package.change.kind = kind;
  // Only an added app or version lacks its address; a refreshed one keeps what the source says.
  if (kind != ChangeKind::mergedApp && !package.addressKnown) result.remindToUpload = true;
  result.changes.push_back(package.change);
}

// In place of the write of a dry run: the texts before and after, for the diff.
void keepTexts(const json::Value& tree, const std::filesystem::path& path, bool fileExisted, SourceTexts& texts) {
  if (fileExisted)
    texts.before = whileDoing("reading the source " + quotedText(path.string()),
                              [&] { return readRegularFile(path, maxSourceFileBytes()); });
  texts.after = whileDoing("rendering the source", [&] { return renderDocument(tree); });
}

// The identifiers of the apps the run imported or edited, each once, in the order of their changes.
std::vector<std::string> changedApps(const ChangeList& changes) {
  std::vector<std::string> identifiers;
  for (const Change& change : changes)
    if (change.kind != ChangeKind::modifiedSource &&
        std::find(identifiers.begin(), identifiers.end(), change.bundleIdentifier) == identifiers.end())
      identifiers.push_back(change.bundleIdentifier);
  return identifiers;
}

// The listed app of `document` with this identifier; null when there is none.
const json::Value* findListedApp(const json::Value& document, const std::string& bundleIdentifier) {
  const json::Value* apps = document.find(member::apps);
  if (apps == nullptr) return nullptr;
  std::optional<std::size_t> index = findApp(*apps, bundleIdentifier, Damaged::fails);
  return index ? &(*apps)[*index] : nullptr;
}

// The edits of `update` that follow the merges, on the merged tree: the
// featured apps, and an announcement of each imported release.
void applySourceEdits(json::Document& tree, const SourceEdits& edits, const std::vector<ImportedPackage>& imported,
                      SourceOperationResult& result) {
  if (!edits.featuredApps.empty()) {
    // The imported apps count as listed: they are by now.
    if (std::optional<std::string> unknown = firstUnlistedApp(tree.root(), edits.featuredApps))
      throw UsageError("--featured-apps: the source has no app with the bundle identifier \"" + *unknown + "\".");
    setFeaturedApps(tree, edits.featuredApps);
  }
  if (!edits.announce) return;
  for (const ImportedPackage& package : imported) {
    const App& app = package.source.apps.back();
    const json::Value* listed = findListedApp(tree.root(), app.bundleIdentifier);
    if (listed == nullptr) throw DocumentError("The imported app is missing from the merged source.");
    const std::string& date = app.versions.empty() ? std::string() : app.versions.front().date;
    const NewsEntry entry =
        releaseAnnouncement(*listed, app.bundleIdentifier, package.change.version, package.change.build, date);
    NewsChange change = putNewsEntry(tree, entry);
    result.announcements.emplace_back(entry.identifier, change);
  }
}

}  // namespace

json::Document editExistingSource(const std::filesystem::path& location,
                                  std::optional<std::chrono::milliseconds> lockTimeout,
                                  const std::function<void(json::Document&)>& edit, SourceTexts* dryRun) {
  const std::filesystem::path path = reachedPath(location);
  // Taken after any import, which can be long, and held until the replacement is in place.
  LockWait wait{lockTimeout, [&](const std::optional<LockHolder>& holder) {
                  console::printErrorText(console::waitingForSource(path, holder) + "\n");
                }};
  SourceLock lock = lockSourceFile(path, true, wait);
  ParsedDocument parsed = whileDoing("reading the source " + quotedText(path.string()), [&] {
    return parseSourceForEditing(lock.file.get(), path, maxSourceFileBytes());
  });
  json::Document& tree = parsed.document;
  whileDoing("updating the source " + quotedText(path.string()), [&] { edit(tree); });
  if (dryRun) {
    // What the write below would put in the file, the same rendering over the same text.
    dryRun->before = whileDoing("reading the source " + quotedText(path.string()),
                                [&] { return readRegularFile(path, maxSourceFileBytes()); });
    json::StringOutput after(dryRun->after);
    dryRun->after.clear();
    whileDoing("rendering the source", [&] { renderOverOriginal(tree, parsed.file, lock.file.get(), path, after); });
    return std::move(tree);
  }
  // Written over the file's own text, so that a source laid out by hand keeps its layout.
  whileDoing("writing " + quotedText(path.string()),
             [&] { writeEditedDocumentTree(tree, parsed.file, lock.file.get(), path); });
  return std::move(tree);
}

// NOLINTNEXTLINE(readability-function-size): over 80 lines; to be split
SourceOperationResult performSourceOperation(const SourceRequest& request) {
  const SourceCommand& options = request.options;
  const bool updateExisting = request.mode == SourceMode::update;
  if (updateExisting && !request.location)
    throw ValidationError("You must provide a valid path to an existing source JSON file.");
  if (request.location) refuseToReplace(request.mode, reachedPath(*request.location));

  const std::vector<PackageLocation> packages = expandPackageFolders(request.packages);
  if (packages.size() > 1 && options.app.versionDownloadURL)
    throw UsageError(
        "--version-download-url gives one package's address; for several packages, give "
        "--download-url-base.");

  std::vector<ImportedPackage> imported;
  {
    FetchedPackages fetched(packages);
    for (std::size_t i = 0; i < packages.size(); ++i)
      imported.push_back(importPackage(request, packages[i], fetched.of(i)));
  }
  // Measured before the source is read, as an import is.
  std::optional<json::Document> appEdits, versionEdits;
  if (packages.empty() && request.bundleIdentifier) {
    if (!request.version || !givenAppOptions(options).empty()) appEdits = listedAppEdits(options);
    if (request.version) versionEdits = listedVersionEdits(options);
  }

  SourceOperationResult result;
  const std::string fileName = imported.empty() ? std::string(kDefaultFileName) : imported.front().fileName;
  result.outputPath = reachedPath(request.location ? *request.location : std::filesystem::absolute(fileName));

  if (updateExisting) {
    std::optional<std::string> listedIdentifier;
    result.document = editExistingSource(
        result.outputPath, request.lockTimeout,
        [&](json::Document& tree) {
          if (std::optional<std::string_view> identifier = textMember(tree.root(), member::identifier))
            listedIdentifier = std::string(*identifier);
          for (ImportedPackage& package : imported) mergePackage(tree, package, result);
          if (imported.empty()) {
            // The source options, as a package's merge would take them.
            const json::Document typed = encodedDocument(makeSource(options));
            mergeIntoExisting(typed.root(), tree, options.givenMembers());
            if (appEdits) {
              std::string name = editListedApp(tree, *request.bundleIdentifier, appEdits->root());
              result.changes.push_back(
                  Change{ChangeKind::mergedApp, *request.bundleIdentifier, {}, {}, std::move(name)});
            }
            if (versionEdits)
              result.changes.push_back(
                  editListedVersion(tree, *request.bundleIdentifier, *request.version, versionEdits->root()));
            if (result.changes.empty()) result.changes.push_back(Change{ChangeKind::modifiedSource, {}, {}, {}, {}});
          }
          applySourceEdits(tree, request.edits, imported, result);
          if (request.keepVersions)
            for (const std::string& identifier : changedApps(result.changes))
              for (Change& dropped : pruneVersions(tree, identifier, *request.keepVersions))
                result.changes.push_back(std::move(dropped));
        },
        request.dryRun ? &result.texts : nullptr);
    if (listedIdentifier && options.identifier && *listedIdentifier != *options.identifier)
      warnUserLine(console::identifierChangedWarning(*listedIdentifier, *options.identifier));
    return result;
  }

  // A new source starts as the first package's (named after its app) and takes the others in turn.
  Source first = imported.empty() ? makeSource(options) : imported.front().source;
  if (!first.identifier) {
    first.identifier = derivedIdentifier(first);
    result.identifierDerived = true;
  }
  json::Document tree = encodedDocument(first);
  LockWait wait{request.lockTimeout, [&](const std::optional<LockHolder>& holder) {
                  console::printErrorText(console::waitingForSource(result.outputPath, holder) + "\n");
                }};
  SourceLock lock = lockSourceFile(result.outputPath, false, wait);
  refuseToReplace(request.mode, result.outputPath);
  if (!imported.empty()) {
    if (!imported.front().addressKnown) result.remindToUpload = true;
    result.changes.push_back(imported.front().change);
    for (std::size_t i = 1; i < imported.size(); ++i) mergePackage(tree, imported[i], result);
  }
  if (request.dryRun) keepTexts(tree.root(), result.outputPath, static_cast<bool>(lock.file), result.texts);
  else
    whileDoing("writing " + quotedText(result.outputPath.string()),
               [&] { writeDocumentTree(tree.root(), result.outputPath); });
  result.document = std::move(tree);
  return result;
}

SourceOperationResult performRemoval(const RemovalRequest& request) {
  SourceOperationResult result;
  result.outputPath = reachedPath(request.sourcePath);
  result.document = editExistingSource(
      result.outputPath, request.lockTimeout,
      [&](json::Document& tree) {
        result.changes.push_back(request.version ? removeVersion(tree, request.bundleIdentifier, *request.version)
                                                 : removeApp(tree, request.bundleIdentifier));
      },
      request.dryRun ? &result.texts : nullptr);
  return result;
}

}  // namespace feedsmith
