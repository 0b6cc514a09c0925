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

// The run operations are the last work of the process, and freeing a large tree
// node by node takes longer than the system takes to reclaim the whole process;
// so the written tree stays, reachable, until exit.
void keepUntilExit(Json&& tree) {
  static Json* kept = nullptr;
  delete kept;
  kept = new Json(std::move(tree));
}

}  // namespace

int runNewSource(const NewSource& command) {
  return reportingFailures(console::kUnableToGenerate, [&] {
    SourceOperationResult result = performSourceOperation(command.options, false, command.ipaURL, command.outputURL);
    for (const std::string& line : console::newOutcome(result.outputURL, command.ipaURL.has_value(),
                                                       command.options.versionDownloadURL.has_value()))
      console::printLine(line);
    keepUntilExit(std::move(result.document));
  });
}

int runUpdateSource(const UpdateSource& command) {
  return reportingFailures(console::kUnableToUpdate, [&] {
    SourceOperationResult result = performSourceOperation(command.options, true, command.ipaURL, command.sourceURL);
    for (const std::string& line : console::updateOutcome(result.change, result.app, result.outputURL,
                                                          command.options.versionDownloadURL.has_value()))
      console::printLine(line);
    keepUntilExit(std::move(result.document));
  });
}

}  // namespace feedsmith
