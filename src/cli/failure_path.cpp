// The one failure path; see failure_path.h.
//
// An exception that leaves a thread's function or main uncaught ends the
// process with std::terminate, which unwinds nothing: the temporary folder
// stays and the user reads "terminate called ...". Caught here, at the top,
// the unwinding has removed every folder before the failure is shown. A
// failure caused by an interrupt's own cleanup (a folder removed under the
// work) is not shown: the run waits for the signal to end it instead.
#include "cli/failure_path.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

#include "cli/console.h"
#include "util/errors.h"
#include "util/temp_dir.h"
#include "util/thread_start.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

void writeRaw(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void show(const CommandFailure& failure, const std::string& message) {
  if (failure.report) {
    failure.report(message);
  } else if (failure.failureLine.empty()) {
    console::printErrorText("Error: " + visibleText(message) + "\n");
  } else {
    console::printLine(failure.failureLine);
    console::printLine(visibleText(message));
  }
  std::fflush(stdout);
}

// Out of memory, shown without asking for more: every piece is written as it is.
void showOutOfMemory(const CommandFailure& failure) {
  std::FILE* stream = failure.failureLine.empty() ? stderr : stdout;
  if (failure.failureLine.empty()) writeRaw(stream, "Error: ");
  else writeRaw(stream, failure.failureLine), writeRaw(stream, "\n");
  writeRaw(stream, "Out of memory while ");
  writeRaw(stream, failure.doing);
  writeRaw(stream, ".\n");
  std::fflush(stream);
}

// The message of anything that is not one of the tool's errors.
std::string describe(const std::exception& error) {
  // std::thread's refusal, should a thread be started anywhere but through startThread.
  if (const auto* refusal = dynamic_cast<const std::system_error*>(&error);
      refusal != nullptr && refusal->code() == std::errc::resource_unavailable_try_again)
    return threadStartFailure(refusal->code());
  return error.what();
}

}  // namespace

int runInFailurePath(CommandFailure& failure, const std::function<int()>& body) {
  std::string message;
  try {
    try {
      return body();
    } catch (const UsageError& error) {
      waitIfInterrupted();
      if (failure.report) {
        // A report for scripts says so in its own form, with the usage error's status.
        failure.report(error.what());
        std::fflush(stdout);
        return kUsageStatus;
      }
      if (!failure.usageText) throw Error(error.what());
      console::printErrorText(failure.usageText(error.what()));
      return kUsageStatus;
    }
  } catch (const Error& error) {
    message = error.what();
  } catch (const std::bad_alloc&) {
    waitIfInterrupted();
    showOutOfMemory(failure);
    return kFailureStatus;
  } catch (const std::exception& error) {
    message = describe(error);
  } catch (...) {
    message = "The command ended with an error of an unknown kind.";
  }
  waitIfInterrupted();
  try {
    show(failure, message);
  } catch (const std::bad_alloc&) {
    showOutOfMemory(failure);
  }
  return kFailureStatus;
}

void prepareToRun() {
  // A file-size limit (ulimit -f) would otherwise kill the run mid-write with
  // SIGXFSZ, leaving a half-written temporary file and no failure lines; ignored,
  // the write fails with EFBIG and ends the command through the ordinary path.
  std::signal(SIGXFSZ, SIG_IGN);
  installInterruptCleanup();
}

}  // namespace feedsmith
