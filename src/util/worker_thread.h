// Starting a thread as a step of a run that may fail: where the system has no
// thread to give (a process limit, a small address space), std::thread throws
// std::system_error, which would otherwise reach the top as a crash; here it
// becomes the run's own error, so the run ends with its failure lines and
// removes what it made, or the caller carries on without the thread.
#pragma once

#include <functional>
#include <thread>

namespace feedsmith {

// Runs `work` on a new thread. ResourceError "Could not start a worker thread:
// <the system's reason>." when none can be started.
std::thread startWorkerThread(std::function<void()> work);

}  // namespace feedsmith
