// The one failure path of the commands: everything `new`, `update` and
// `verify` do, from reading the command line to the last line of output, runs
// inside it, so that however the work ends (one of the tool's errors, memory
// running out, a thread the system refuses, a library's exception) the user
// sees the command's failure lines, never a crash, and the temporary folders
// are gone by the time they appear.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace feedsmith {

// The exit status of a command that failed.
inline constexpr int kFailureStatus = 1;
// The exit status of a command line that cannot be run as given (sysexits' EX_USAGE).
inline constexpr int kUsageStatus = 64;

// How a command shows the failure that ended it.
struct CommandFailure {
  // The first of the two failure lines ("❌ Unable to generate source."); when
  // empty, the message alone goes to standard error as "Error: <message>".
  std::string_view failureLine;
  // What the command was doing, for running out of memory ("generating the source").
  std::string_view doing;
  // The usage error, with the command's usage, for a request the run found
  // contradictory; status 64.
  std::function<std::string(const std::string& message)> usageText;
  // Shows the failure instead of the two lines (a JSON report for scripts),
  // usage errors found by the run included (status 64 all the same); gets the
  // message as it is, not yet made visible.
  std::function<void(const std::string& message)> report;
};

// Runs `body` and returns its exit status; a failure is shown as `failure`
// says, with every outside text made visible, and returns 1 (64 for a usage
// error). The body may change `failure` once it knows more (the report format).
int runInFailurePath(CommandFailure& failure, const std::function<int()>& body);

// Prepares the process for a command's work: a file-size limit fails a write
// instead of killing the run, and interrupts remove the temporary folders
// (util/temp_dir.h). Called by the body, once it knows that a command runs
// rather than help or a usage error; throws ThreadStartError when the
// interrupt watcher cannot start.
void prepareToRun();

}  // namespace feedsmith
