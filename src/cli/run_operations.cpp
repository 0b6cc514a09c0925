// The run operations of `new` and `update`.
//
// This is the one place where the errors of a command's work are caught: every
// failure below becomes the command's "❌" line and the error's own message on
// standard output, and exit status 1. Nothing goes to standard error.
#include "cli/run_operations.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "cli/console.h"
#include "cli/source_operation.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

int reportingFailures(std::string_view failureLine, const std::function<void()>& work) {
  try {
    work();
    std::fflush(stdout);
    return 0;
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

}  // namespace

int runNewSource(const NewSource& command) {
  return reportingFailures(console::kUnableToGenerate, [&] {
    SourceOperationResult result = performSourceOperation(command.options, false, command.ipaPath, command.outputPath);
    for (const std::string& line : console::newOutcome(result.outputPath, command.ipaPath.has_value(),
                                                       command.options.versionDownloadURL.has_value()))
      console::printLine(line);
  });
}

int runUpdateSource(const UpdateSource& command) {
  return reportingFailures(console::kUnableToUpdate, [&] {
    SourceOperationResult result = performSourceOperation(command.options, true, command.ipaPath, command.sourcePath);
    for (const std::string& line : console::updateOutcome(result.change, result.app, result.outputPath,
                                                          command.options.versionDownloadURL.has_value()))
      console::printLine(line);
  });
}

}  // namespace feedsmith
