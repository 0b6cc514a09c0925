// Starting a thread, which the system may refuse.
//
// Under a task limit (RLIMIT_NPROC) or a small address-space limit the system
// refuses a new thread, and std::thread says so with a std::system_error that,
// uncaught, ends the process without its cleanup. Every thread of the tool is
// started here instead, so a refusal is one of the tool's errors with one
// wording, which a caller either answers by doing the work itself or lets end
// the command through its failure path.
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "util/errors.h"

namespace feedsmith {

// "Could not start a worker thread: Resource temporarily unavailable."
std::string threadStartFailure(const std::error_code& reason);

// The thread running `work`, or a ThreadStartError when the system refuses one.
template <typename Work>
std::thread startThread(Work&& work) {
  try {
    return std::thread(std::forward<Work>(work));
  } catch (const std::system_error& refusal) {
    throw ThreadStartError(threadStartFailure(refusal.code()));
  }
}

}  // namespace feedsmith
