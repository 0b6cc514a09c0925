// The run operations of `new` and `update`.
//
// This is the one place where the errors of a command's work are caught: every
// failure below becomes the command's "❌" line and the error's own message on
// standard output, and exit status 1. Standard error carries only a warning
// about options that cannot take effect, and a request that turned out to
// contradict the package, which is a usage error with status 64.
#include "cli/run_operations.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/option_table.h"
#include "cli/source_operation.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

constexpr int kUsageStatus = 64;

int reportingFailures(std::string_view failureLine, const std::function<void()>& work) {
  try {
    work();
    std::fflush(stdout);
    return 0;
  } catch (const UsageError& error) {
    std::fflush(stdout);
    console::printErrorText(updateUsageErrorText(error.what()));
    return kUsageStatus;
  } catch (const Error& error) {
    console::printLine(failureLine);
    console::printLine(error.what());
  } catch (const std::exception& error) {
    // Not one of ours (an allocation or library failure); still a failed command, not a crash.
    console::printLine(failureLine);
    console::printLine(error.what());
  }
  std::fflush(stdout);
  return 1;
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
  warnAboutIdleOptions(command.options, command.ipaURL.has_value(), false);
  return reportingFailures(console::kUnableToGenerate, [&] {
    SourceOperationResult result = performSourceOperation(command.options, false, command.ipaURL, command.outputURL);
    for (const std::string& line : console::newOutcome(result.outputURL, command.ipaURL.has_value(),
                                                       command.options.versionDownloadURL.has_value()))
      console::printLine(line);
  });
}

int runUpdateSource(const UpdateSource& command) {
  warnAboutIdleOptions(command.options, command.ipaURL || command.bundleIdentifier, true);
  return reportingFailures(console::kUnableToUpdate, [&] {
    SourceOperationResult result = performSourceOperation(command.options, true, command.ipaURL, command.sourceURL,
                                                          command.bundleIdentifier);
    for (const std::string& line : console::updateOutcome(result.change, result.app, result.outputURL,
                                                          command.options.versionDownloadURL.has_value()))
      console::printLine(line);
  });
}

}  // namespace feedsmith
