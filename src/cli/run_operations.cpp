// The run operations of `new`, `update` and `remove`.
//
// Each runs the source operation and prints its outcome on standard output:
// the outcome lines, or with --format json one JSON object built from the same
// change list; on a dry run the unified diff of the source follows (coloured
// on a terminal only), and nothing is written. A failure is thrown and shown
// by the command line's one failure path (the "❌" line, the error's own
// message with control characters made visible, status 1; with --format json
// an {"error": …} object). Standard error carries the warnings, which a JSON
// outcome lists as well.
#include "cli/run_operations.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/option_table.h"
#include "cli/outcome_report.h"
#include "cli/source_operation.h"
#include "cli/text_input.h"
#include "import/github_release.h"
#include "source/value_checks.h"
#include "util/line_diff.h"
#include "util/temp_dir.h"
#include "util/user_warning.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

// The run operations are the last work of the process, and freeing a large tree
// node by node takes longer than the system takes to reclaim the whole process;
// so the written tree stays, reachable, until exit.
void keepUntilExit(Json&& tree) {
  static Json* kept = nullptr;
  delete kept;
  kept = new Json(std::move(tree));
}

// Scripts pass one option set whether or not a package comes with it, so
// options without an app to apply to are accepted, but not silently.
void warnAboutIdleOptions(const SourceCommand& options, bool appGiven, bool bundleIdAccepted,
                          std::vector<std::string> more = {}) {
  if (appGiven) return;
  std::vector<std::string> idle = givenAppOptions(options);
  for (std::string& name : givenVersionOptions(options)) idle.push_back(std::move(name));
  for (std::string& name : more) idle.push_back(std::move(name));
  if (auto warning = console::noEffectWarning(idle, bundleIdAccepted)) warnUserLine(*warning);
}

// The options with the release notes read from where --version-description-file points.
SourceCommand withReleaseNotes(SourceCommand options) {
  if (options.versionDescriptionFile) options.app.versionDescription = readTextInput(*options.versionDescriptionFile);
  return options;
}

// The packages of --github-release, downloaded into `folder`, added to the
// request after those of --ipa; the release's date and notes become the
// version's unless --version-date or a description option was given.
void addReleasePackages(SourceRequest& request, std::unique_ptr<TemporaryDirectory>& folder) {
  SourceCommand& options = request.options;
  if (!options.githubRelease) return;
  const ReleaseName name = *readReleaseName(*options.githubRelease);  // checked when read
  const GitHubAccess access = GitHubAccess::fromEnvironment();
  const Release release = fetchRelease(name, options.prerelease, access);
  const std::vector<ReleaseAsset> assets = chosenAssets(release, name, options.assetGlob);
  const bool isPrivate = repositoryIsPrivate(name, access).value_or(false);
  if (isPrivate)
    warnUser(name.repositoryName() +
             " is a private repository: clients cannot download its packages from the "
             "downloadURL, the asset's address on GitHub.");
  folder = std::make_unique<TemporaryDirectory>();
  for (PackageLocation& package : downloadReleaseAssets(assets, access, *folder))
    request.packages.push_back(std::move(package));
  if (!options.app.versionDate && !release.publishedAt.empty()) options.app.versionDate = release.publishedAt;
  if (!options.app.versionDescription && !release.body.empty()) options.app.versionDescription = release.body;
}

bool colourOnStandardOutput() {
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) == 1 && (noColour == nullptr || *noColour == '\0') &&
         !(term != nullptr && std::string(term) == "dumb");
}

// The source's own text, a password its publisher wrote into an address included: the diff is a patch of
// that file, which is served as it stands, and masked it would no longer apply. What a run adds never
// carries credentials; the import leaves them out.
std::string diffOf(const std::filesystem::path& source, const SourceTexts& texts, bool colour) {
  const std::string path = source.string();
  return unifiedDiff(texts.before.value_or(""), texts.after, {texts.before ? path : "/dev/null", path}, {3, colour});
}

// The outcome of a source operation: its lines and announcements, or the JSON object built from the same.
void printOutcome(const char* command, const RunOutput& output, const SourceOperationResult& result,
                  std::vector<std::string> lines, const WarningRecord& warnings, bool forNewSource) {
  OutcomeReport report{command, result.outputPath, result.changes, {}, {}, {}, std::nullopt};
  for (const auto& [identifier, change] : result.announcements) {
    const bool added = change == NewsChange::added;
    report.news.push_back({identifier, added ? OutcomeReport::News::Kind::added : OutcomeReport::News::Kind::modified});
    lines.push_back(added ? console::addedNews(identifier, result.outputPath)
                          : console::modifiedNews(identifier, result.outputPath));
  }
  if (result.remindToUpload) report.reminders.push_back(console::uploadReminder(forNewSource));
  if (result.identifierDerived) report.reminders.push_back(console::identifierReminder());
  printRunOutcome(output, std::move(report), lines, result.texts, warnings);
}

void sayFirst(const std::vector<std::string>& lineWarnings) {
  for (const std::string& warning : lineWarnings) warnUserLine(visibleText(warning));
}

// An unknown category is still written, as the publisher may know one newer
// than this tool; but most are slips (13 real apps say "Entertainment" and the like).
void warnAboutCategory(const SourceCommand& options, bool appGiven) {
  const std::optional<std::string>& category = options.app.appCategory;
  if (appGiven && category && !knownCategory(*category)) warnUserLine(console::unknownCategoryWarning(*category));
}

}  // namespace

void printRunOutcome(const RunOutput& output, OutcomeReport report, const std::vector<std::string>& lines,
                     const SourceTexts& texts, const WarningRecord& warnings) {
  if (output.format == ReportFormat::json) {
    report.warnings = warnings.messages();
    if (output.dryRun) report.diff = diffOf(report.source, texts, false);
    const std::string text = outcomeDocument(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  for (const std::string& line : lines) console::printLine(line);
  if (output.dryRun) {
    const std::string diff = diffOf(report.source, texts, colourOnStandardOutput());
    std::fwrite(diff.data(), 1, diff.size(), stdout);
  }
}

std::function<void(const std::string&)> outcomeFailureReport(const RunOutput& output) {
  if (output.format != ReportFormat::json) return {};
  return [](const std::string& message) {
    const std::string text = failureDocument(message);
    std::fwrite(text.data(), 1, text.size(), stdout);
  };
}

int runNewSource(const NewSource& command, const std::vector<std::string>& lineWarnings) {
  WarningRecord warnings;
  sayFirst(lineWarnings);
  const bool appGiven = !command.ipas.empty() || command.options.githubRelease;
  warnAboutIdleOptions(command.options, appGiven, false);
  warnAboutCategory(command.options, appGiven);
  SourceRequest request;
  request.mode = command.force ? SourceMode::replace : SourceMode::create;
  request.options = withReleaseNotes(command.options);
  request.packages = command.ipas;
  request.location = command.outputPath;
  request.lockTimeout = command.lockTimeout;
  request.dryRun = command.output.dryRun;
  std::unique_ptr<TemporaryDirectory> releaseFolder;
  addReleasePackages(request, releaseFolder);
  SourceOperationResult result = performSourceOperation(request);
  printOutcome("new", command.output, result,
               console::newOutcome(result.outputPath, result.changes, result.remindToUpload, result.identifierDerived),
               warnings, true);
  keepUntilExit(std::move(result.document));
  return 0;
}

int runUpdateSource(const UpdateSource& command, const std::vector<std::string>& lineWarnings) {
  WarningRecord warnings;
  sayFirst(lineWarnings);
  std::vector<std::string> pruning;
  if (command.keepVersions) pruning.push_back(keepVersionsOption().flag);
  const bool appGiven = !command.ipas.empty() || command.options.githubRelease || command.bundleIdentifier;
  warnAboutIdleOptions(command.options, appGiven, true, pruning);
  warnAboutCategory(command.options, appGiven);
  SourceRequest request;
  request.mode = SourceMode::update;
  request.options = withReleaseNotes(command.options);
  request.packages = command.ipas;
  request.location = command.sourcePath;
  request.lockTimeout = command.lockTimeout;
  request.bundleIdentifier = command.bundleIdentifier;
  if (command.version) request.version = VersionChoice{*command.version, command.build};
  request.keepVersions = command.keepVersions;
  request.edits = SourceEdits{command.featuredApps, command.announce};
  request.dryRun = command.output.dryRun;
  std::unique_ptr<TemporaryDirectory> releaseFolder;
  addReleasePackages(request, releaseFolder);
  SourceOperationResult result = performSourceOperation(request);
  printOutcome("update", command.output, result,
               console::updateOutcome(result.changes, result.outputPath, result.remindToUpload), warnings, false);
  keepUntilExit(std::move(result.document));
  return 0;
}

int runRemoveSource(const RemoveSource& command) {
  WarningRecord warnings;
  RemovalRequest request;
  request.sourcePath = command.sourcePath;
  request.lockTimeout = command.lockTimeout;
  request.bundleIdentifier = command.bundleIdentifier.value_or("");
  if (command.version) request.version = VersionChoice{*command.version, command.build};
  request.dryRun = command.output.dryRun;
  SourceOperationResult result = performRemoval(request);
  printOutcome("remove", command.output, result, console::updateOutcome(result.changes, result.outputPath, false),
               warnings, false);
  keepUntilExit(std::move(result.document));
  return 0;
}

}  // namespace feedsmith
