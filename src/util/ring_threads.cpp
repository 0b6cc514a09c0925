// The two sides of a ring and their first failure; see ring_threads.h.
#include "util/ring_threads.h"

#include <exception>
#include <utility>

#include "util/thread_start.h"

namespace feedsmith {

RingThreads::~RingThreads() { stop(); }

void RingThreads::start(std::function<void()> work) {
  threads_.reserve(threads_.size() + 1);  // so that a started thread is always kept, to be joined
  threads_.push_back(startThread([this, work = std::move(work)] { run(work); }));
}

void RingThreads::run(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    failure_.record(std::current_exception());
    ring_.abort();
  }
}

void RingThreads::join() {
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
}

void RingThreads::finish() {
  join();
  failure_.rethrowIfAny();
}

void RingThreads::stop() {
  ring_.abort();
  join();
}

}  // namespace feedsmith
