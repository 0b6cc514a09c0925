// The first error of several threads: each side of a piece of concurrent work
// records what ended it, the first one is kept and the rest are dropped, so
// that what is reported is the cause and not one of its consequences.
#pragma once

#include <exception>
#include <mutex>

namespace feedsmith {

class FirstFailure {
 public:
  void record(std::exception_ptr error);
  bool any() const;
  void rethrowIfAny() const;

 private:
  mutable std::mutex mutex_;
  std::exception_ptr first_;
};

}  // namespace feedsmith
