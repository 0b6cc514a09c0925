// The run operations of `new` and `update`.
//
// This is the one place where the errors of a command's work are caught: every
// failure below becomes the command's "❌" line and the error's own message on
// standard output, and exit status 1. The message may quote a path or a value
// from a package, a source file or a server, so it is printed with control
// characters made visible: a failure is always exactly two lines, and nothing
// from outside reaches the terminal as a control sequence. Standard error
// carries only a warning about options that cannot take effect, and a request
// that turned out to contradict the package, which is a usage error with
// status 64.
#include "cli/run_operations.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/option_table.h"
#include "cli/source_operation.h"
#include "util/errors.h"
#include "util/temp_dir.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

void printFailure(std::string_view failureLine, std::string_view message) {
  // An interrupt's cleanup may be what made the work fail (its folder vanished
  // under it); then the run ends by the signal, not with this failure.
  waitIfInterrupted();
  console::printLine(failureLine);
  console::printLine(visibleText(message));
}

int reportingFailures(std::string_view failureLine, std::string_view doing, const std::function<void()>& work) {
  try {
    work();
    return 0;
  } catch (const UsageError& error) {
    waitIfInterrupted();
    console::printErrorText(updateUsageErrorText(visibleText(error.what())));
    return kUsageStatus;
  } catch (const Error& error) {
    printFailure(failureLine, error.what());
  } catch (const std::bad_alloc&) {
    printFailure(failureLine, "Out of memory while " + std::string(doing) + ".");
  } catch (const std::exception& error) {
    // Not one of ours (a library failure); still a failed command, not a crash.
    printFailure(failureLine, error.what());
  }
  return 1;
}

// A package fetched from an address is published at that address, so no reminder to upload it is needed.
bool downloadAddressKnown(const SourceCommand& options, const std::optional<PackageLocation>& package) {
  return options.app.versionDownloadURL.has_value() || (package && package->remote());
}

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
void warnAboutIdleOptions(const SourceCommand& options, bool appGiven, bool bundleIdAccepted) {
  if (appGiven) return;
  std::vector<std::string> idle = givenAppOptions(options);
  for (std::string& name : givenVersionOptions(options)) idle.push_back(std::move(name));
  if (auto warning = console::noEffectWarning(idle, bundleIdAccepted)) console::printErrorText(*warning + "\n");
}

}  // namespace

int runNewSource(const NewSource& command) {
  warnAboutIdleOptions(command.options, command.ipa.has_value(), false);
  return reportingFailures(console::kUnableToGenerate, "generating the source", [&] {
    SourceOperationResult result = performSourceOperation(command.options, SourceMode::create, command.ipa, command.outputPath);
    for (const std::string& line : console::newOutcome(result.outputPath, command.ipa.has_value(),
                                                       downloadAddressKnown(command.options, command.ipa)))
      console::printLine(line);
    keepUntilExit(std::move(result.document));
  });
}

int runUpdateSource(const UpdateSource& command) {
  warnAboutIdleOptions(command.options, command.ipa || command.bundleIdentifier, true);
  return reportingFailures(console::kUnableToUpdate, "updating the source", [&] {
    SourceOperationResult result =
        performSourceOperation(command.options, SourceMode::update, command.ipa, command.sourcePath, command.bundleIdentifier);
    for (const std::string& line : console::updateOutcome(result.change, result.app, result.outputPath,
                                                          downloadAddressKnown(command.options, command.ipa)))
      console::printLine(line);
    keepUntilExit(std::move(result.document));
  });
}

}  // namespace feedsmith
