// The run operations of `new` and `update`.
//
// This is the one place where the errors of a command's work are caught: every
// failure below becomes the command's "❌" line and the error's own message on
// standard output, and exit status 1. Nothing goes to standard error.
#include "cli/run_operations.h"

#include <cstdio>
#include <exception>
#include <functional>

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
    SourceOperationResult result = performSourceOperation(command.options, false, command.ipaURL, command.outputURL);
    console::printLine(console::createdSource(result.outputURL));
    if (command.ipaURL && !command.options.versionDownloadURL) console::printLine(console::kUploadReminderForApp);
  });
}

int runUpdateSource(const UpdateSource& command) {
  return reportingFailures(console::kUnableToUpdate, [&] {
    SourceOperationResult result = performSourceOperation(command.options, true, command.ipaURL, command.sourceURL);
    SourceChange change = result.change.value_or(SourceChange::merged);
    // Only an imported app can be added or modified, so `app` is there for those outcomes.
    bool named = change != SourceChange::merged && result.app.has_value();
    if (!named) {
      console::printLine(console::modifiedSource(result.outputURL));
      return;
    }
    const SLWApplication& app = *result.app;
    switch (change) {
      case SourceChange::mergedApp:
        console::printLine(console::modifiedApp(app.name(), result.outputURL));
        return;
      case SourceChange::addedApp:
        console::printLine(console::addedApp(app.name(), result.outputURL));
        break;
      case SourceChange::addedVersion:
        console::printLine(console::updatedApp(app.name(), app.version(), app.buildVersion(), result.outputURL));
        break;
      case SourceChange::merged:
        return;
    }
    if (!command.options.versionDownloadURL) console::printLine(console::kUploadReminderForVersion);
  });
}

}  // namespace feedsmith
