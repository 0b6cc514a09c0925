// The run operations of `new`, `update` and `remove`.
//
// Each runs the source operation and prints its outcome on standard output.
// A failure is thrown and shown by the command line's one failure path (the
// "❌" line, the error's own message with control characters made visible,
// status 1). Standard error carries only a warning about options that cannot
// take effect, and a request that turned out to contradict the package, which
// is a usage error with status 64.
#include "cli/run_operations.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "cli/option_table.h"
#include "cli/source_operation.h"
#include "cli/text_input.h"
#include "source/value_checks.h"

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
  if (auto warning = console::noEffectWarning(idle, bundleIdAccepted)) console::printErrorText(*warning + "\n");
}

// The options with the release notes read from where --version-description-file points.
SourceCommand withReleaseNotes(SourceCommand options) {
  if (options.versionDescriptionFile) options.app.versionDescription = readTextInput(*options.versionDescriptionFile);
  return options;
}

// An unknown category is still written, as the publisher may know one newer
// than this tool; but most are slips (13 real apps say "Entertainment" and the like).
void warnAboutCategory(const SourceCommand& options, bool appGiven) {
  const std::optional<std::string>& category = options.app.appCategory;
  if (appGiven && category && !knownCategory(*category))
    console::printErrorText(console::unknownCategoryWarning(*category) + "\n");
}

}  // namespace

int runNewSource(const NewSource& command) {
  warnAboutIdleOptions(command.options, !command.ipas.empty(), false);
  warnAboutCategory(command.options, !command.ipas.empty());
  SourceRequest request;
  request.mode = command.force ? SourceMode::replace : SourceMode::create;
  request.options = withReleaseNotes(command.options);
  request.packages = command.ipas;
  request.location = command.outputPath;
  request.lockTimeout = command.lockTimeout;
  SourceOperationResult result = performSourceOperation(request);
  for (const std::string& line :
       console::newOutcome(result.outputPath, result.changes, result.remindToUpload, result.identifierDerived))
    console::printLine(line);
  keepUntilExit(std::move(result.document));
  return 0;
}

int runUpdateSource(const UpdateSource& command) {
  std::vector<std::string> pruning;
  if (command.keepVersions) pruning.push_back(keepVersionsOption().flag);
  const bool appGiven = !command.ipas.empty() || command.bundleIdentifier;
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
  SourceOperationResult result = performSourceOperation(request);
  for (const std::string& line : console::updateOutcome(result.changes, result.outputPath, result.remindToUpload))
    console::printLine(line);
  for (const auto& [identifier, change] : result.announcements)
    console::printLine(change == NewsChange::added ? console::addedNews(identifier, result.outputPath)
                                                   : console::modifiedNews(identifier, result.outputPath));
  keepUntilExit(std::move(result.document));
  return 0;
}

int runRemoveSource(const RemoveSource& command) {
  RemovalRequest request;
  request.sourcePath = command.sourcePath;
  request.lockTimeout = command.lockTimeout;
  request.bundleIdentifier = command.bundleIdentifier.value_or("");
  if (command.version) request.version = VersionChoice{*command.version, command.build};
  SourceOperationResult result = performRemoval(request);
  for (const std::string& line : console::updateOutcome(result.changes, result.outputPath, false))
    console::printLine(line);
  keepUntilExit(std::move(result.document));
  return 0;
}

}  // namespace feedsmith
