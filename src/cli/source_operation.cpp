// The source operation; see source_operation.h.
//
// Every package is imported before the source is locked and read, since
// imports can be long; the merges, edits and removals then happen on the tree
// in memory, so a failure anywhere leaves the file as it was.
#include "cli/source_operation.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/option_table.h"
#include "import/app_step.h"
#include "import/measured_screenshots.h"
#include "import/package_list.h"
#include "source/app_edit.h"
#include "source/atomic_write.h"
#include "source/document.h"
#include "source/document_parser.h"
#include "source/file_lock.h"
#include "source/merge.h"
#include "source/release_date.h"
#include "source/removal.h"
#include "source/source_location.h"
#include "source/version_edit.h"
#include "util/errors.h"
#include "util/file_io.h"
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
  source.subtitle = options.subtitle;
  source.description = options.description;
  source.website = options.website;
  source.iconURL = options.icon;
  source.headerURL = options.header;
  source.tintColor = options.tintColor;
  return source;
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

// The members the version options give a listed version edited without its package.
Json listedVersionEdits(const SourceCommand& options) {
  Json members = Json::object();
  const AppOptions& app = options.app;
  if (app.versionDownloadURL) members[std::string(member::downloadURL)] = *app.versionDownloadURL;
  if (app.versionDate) members[std::string(memberOf(AppVersion::CodingKeys, "date"))] = resolveVersionDate(app.versionDate);
  if (app.versionDescription)
    members[std::string(memberOf(AppVersion::CodingKeys, "localizedDescription"))] = *app.versionDescription;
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
  Json generated;  // a source holding just this app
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
    appOptions.versionDownloadURL = package.publishedAddress;

  Source source = makeSource(options);
  AddedApp added = whileDoing("importing " + quotedText(package.shown()),
                              [&] { return addImportedApp(source, appOptions, package, fetched); });
  for (const std::string& notice : added.notices) warnUserLine(visibleText(notice));

  ImportedPackage imported;
  imported.addressKnown = appOptions.versionDownloadURL.has_value() || package.remote();
  imported.given = options.givenMembers();
  // The address the package was given or fetched from is where it is published, also for a listed version.
  if (imported.addressKnown) imported.given.add(DocumentLevel::version, member::downloadURL);
  imported.change = Change{ChangeKind::addedApp, source.apps.back().bundleIdentifier, std::move(added.version),
                           std::move(added.buildVersion), std::move(added.bundleName)};
  imported.fileName = std::move(added.fileName);
  imported.generated = encode(source);
  return imported;
}

// Merges one package into `tree` and records what it changed.
void mergePackage(Json& tree, ImportedPackage& package, SourceOperationResult& result) {
  auto [merged, kind] = mergeIntoExisting(package.generated, std::move(tree), package.given, package.change.build);
  tree = std::move(merged);
  package.change.kind = kind;
  // Only an added app or version lacks its address; a refreshed one keeps what the source says.
  if (kind != ChangeKind::mergedApp && !package.addressKnown) result.remindToUpload = true;
  result.changes.push_back(std::move(package.change));
}

// In place of the write of a dry run: the texts before and after, for the diff.
void keepTexts(const Json& tree, const std::filesystem::path& path, bool fileExisted, SourceOperationResult& result) {
  if (fileExisted)
    result.before = whileDoing("reading the source " + quotedText(path.string()),
                               [&] { return readRegularFile(path, maxSourceFileBytes()); });
  result.after = whileDoing("rendering the source", [&] { return renderDocument(tree); });
}

// Locks the source at `path`, reads it, lets `edit` change the tree and replaces the file (on a dry run, keeps
// the texts instead).
Json editSourceFile(const std::filesystem::path& path, const std::function<void(Json&)>& edit, bool dryRun,
                    SourceOperationResult& result) {
  // Taken after the imports, which can be long, and held until the replacement is in place.
  SourceLock lock = lockSourceFile(path, true, [&] {
    console::printErrorText(console::waitingForSource(path) + "\n");
  });
  Json tree = whileDoing("reading the source " + quotedText(path.string()),
                         [&] { return parseDocumentFile(lock.file.get(), path, maxSourceFileBytes()); });
  whileDoing("updating the source " + quotedText(path.string()), [&] { edit(tree); });
  if (dryRun) keepTexts(tree, path, true, result);
  else whileDoing("writing " + quotedText(path.string()), [&] { writeDocumentTree(tree, path); });
  return tree;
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

}  // namespace

SourceOperationResult performSourceOperation(const SourceRequest& request) {
  const SourceCommand& options = request.options;
  const bool updateExisting = request.mode == SourceMode::update;
  if (updateExisting && !request.location)
    throw ValidationError("You must provide a valid path to an existing source JSON file.");

  const std::vector<PackageLocation> packages = expandPackageFolders(request.packages);
  if (packages.size() > 1 && options.app.versionDownloadURL)
    throw UsageError("--version-download-url gives one package's address; for several packages, give "
                     "--download-url-base.");

  std::vector<ImportedPackage> imported;
  {
    FetchedPackages fetched(packages);
    for (std::size_t i = 0; i < packages.size(); ++i)
      imported.push_back(importPackage(request, packages[i], fetched.of(i)));
  }
  // Measured before the source is read, as an import is.
  std::optional<Json> appEdits, versionEdits;
  if (packages.empty() && request.bundleIdentifier) {
    if (!request.version || !givenAppOptions(options).empty()) appEdits = listedAppEdits(options);
    if (request.version) versionEdits = listedVersionEdits(options);
  }

  SourceOperationResult result;
  const std::string fileName = imported.empty() ? std::string(kDefaultFileName) : imported.front().fileName;
  result.outputPath = reachedPath(request.location ? *request.location : std::filesystem::absolute(fileName));

  auto edit = [&](Json& tree) {
    for (ImportedPackage& package : imported) mergePackage(tree, package, result);
    if (imported.empty()) {
      // The source options, as a package's merge would take them.
      tree = mergeIntoExisting(encode(makeSource(options)), std::move(tree), options.givenMembers()).first;
      if (appEdits) {
        std::string name = editListedApp(tree, *request.bundleIdentifier, *appEdits);
        result.changes.push_back(Change{ChangeKind::mergedApp, *request.bundleIdentifier, {}, {}, std::move(name)});
      }
      if (versionEdits)
        result.changes.push_back(editListedVersion(tree, *request.bundleIdentifier, *request.version, *versionEdits));
      if (result.changes.empty()) result.changes.push_back(Change{ChangeKind::modifiedSource, {}, {}, {}, {}});
    }
    if (request.keepVersions)
      for (const std::string& identifier : changedApps(result.changes))
        for (Change& dropped : pruneVersions(tree, identifier, *request.keepVersions))
          result.changes.push_back(std::move(dropped));
  };

  if (updateExisting) {
    result.document = editSourceFile(result.outputPath, edit, request.dryRun, result);
    return result;
  }

  // A new source starts as the first package's (named after its app) and takes the others in turn.
  Json tree = imported.empty() ? encode(makeSource(options)) : std::move(imported.front().generated);
  SourceLock lock = lockSourceFile(result.outputPath, false, [&] {
    console::printErrorText(console::waitingForSource(result.outputPath) + "\n");
  });
  if (!imported.empty()) {
    if (!imported.front().addressKnown) result.remindToUpload = true;
    result.changes.push_back(std::move(imported.front().change));
    for (std::size_t i = 1; i < imported.size(); ++i) mergePackage(tree, imported[i], result);
  }
  if (request.dryRun) keepTexts(tree, result.outputPath, static_cast<bool>(lock.file), result);
  else whileDoing("writing " + quotedText(result.outputPath.string()), [&] { writeDocumentTree(tree, result.outputPath); });
  result.document = std::move(tree);
  return result;
}

SourceOperationResult performRemoval(const RemovalRequest& request) {
  SourceOperationResult result;
  result.outputPath = reachedPath(request.sourcePath);
  result.document = editSourceFile(
      result.outputPath,
      [&](Json& tree) {
        result.changes.push_back(request.version ? removeVersion(tree, request.bundleIdentifier, *request.version)
                                                 : removeApp(tree, request.bundleIdentifier));
      },
      request.dryRun, result);
  return result;
}

}  // namespace feedsmith
