// The threads on the two sides of a BlockRing, and their failures.
//
// Producing bytes on one thread and hashing or writing them on another has
// one lifecycle wherever it is done (the package digest, a large zip entry, a
// downloaded package): start the sides, let the first failure of any of them
// end all (it aborts the ring, which wakes whoever waits on it), wait for
// every thread, and pass that first failure on. A thread is never left
// running: destroying this aborts the ring and waits.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "util/block_ring.h"
#include "util/first_failure.h"

namespace feedsmith {

class RingThreads {
 public:
  explicit RingThreads(BlockRing& ring) : ring_(ring) {}
  ~RingThreads();
  RingThreads(const RingThreads&) = delete;
  RingThreads& operator=(const RingThreads&) = delete;

  // Runs `work` (one side of the ring) on a thread of its own. ThreadStartError
  // "Could not start a worker thread: …" when the system has none to give;
  // the sides started before run on until stop() or destruction.
  void start(std::function<void()> work);
  // Runs `work` on the calling thread, its failure kept like a thread's.
  void run(const std::function<void()>& work);

  // Waits for every thread, then rethrows the first failure of any side.
  void finish();
  // Aborts the ring and waits for every thread; a failure is kept for rethrowIfFailed().
  void stop();
  void rethrowIfFailed() const { failure_.rethrowIfAny(); }
  bool failed() const { return failure_.any(); }

 private:
  void join();

  BlockRing& ring_;
  FirstFailure failure_;
  std::vector<std::thread> threads_;
};

}  // namespace feedsmith
