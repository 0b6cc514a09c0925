// The first of several failures; see first_failure.h.
#include "util/first_failure.h"

#include <utility>

namespace feedsmith {

void FirstFailure::record(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  // A null `error` leaves the place open for the next one.
  if (!first_) first_ = std::move(error);
}

bool FirstFailure::any() const {
  std::lock_guard lock(mutex_);
  return first_ != nullptr;
}

// Copies under the lock and throws after releasing it; the failure stays stored for later calls.
void FirstFailure::rethrowIfAny() const {
  std::exception_ptr error;
  {
    std::lock_guard lock(mutex_);
    error = first_;
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace feedsmith
