// A thread start that fails as the run's own error; see worker_thread.h.
#include "util/worker_thread.h"

#include <string>
#include <system_error>
#include <utility>

#include "util/errors.h"

namespace feedsmith {

std::thread startWorkerThread(std::function<void()> work) {
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error& error) {
    throw ResourceError("Could not start a worker thread: " + error.code().message() + ".");
  }
}

}  // namespace feedsmith
