// The wording of a refused thread; see thread_start.h.
#include "util/thread_start.h"

namespace feedsmith {

std::string threadStartFailure(const std::error_code& reason) {
  return "Could not start a worker thread: " + reason.message() + ".";
}

}  // namespace feedsmith
