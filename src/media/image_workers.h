// Measuring downloaded images on worker threads while the downloads go on.
//
// Decoding an image whole takes longer than receiving it on a fast link, and
// some decoders need memory in proportion to the image (a progressive JPEG's
// coefficients, a whole WebP file). A fixed set of worker threads, one per
// processor by default, takes the finished bodies from their spool files in
// turn: decoding overlaps the transfers, and memory is bounded by the number
// of workers, not by the number of screenshots. Each result lands in the slot
// of its address.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/body_blocks.h"
#include "source/records.h"
#include "util/file_io.h"
#include "util/first_failure.h"

namespace feedsmith {

// A finished body: in the pool's blocks or in an unnamed file.
struct SpooledBody {
  HeldBody bytes;
  FileDescriptor file;
  long status = 0;  // the response's HTTP status
};

// The failure for a body from `address` that is not an image: what the server
// answered, for an error status, else "Invalid image at screenshot URL: <address>".
std::string notAnImage(const std::string& address, long status);

// The workers a run of measurements starts by default: one per processor the
// system reports (at least one), since every image is decoded whole and the
// decoders, not the network, are the limit once many transfers run at once.
std::size_t imageWorkerThreads();

class ImageWorkers {
 public:
  // `results` is filled by index; `changed` is called (from a worker) whenever
  // a measurement ends, so that the download loop can look again. Starts as
  // many of `threads` as the system allows; with none, submit() measures each
  // body itself.
  ImageWorkers(std::size_t threads, std::vector<Screenshot>& results, FirstFailure& failure,
               std::function<void()> changed);
  // Stops the workers; bodies not yet measured are dropped.
  ~ImageWorkers();
  ImageWorkers(const ImageWorkers&) = delete;
  ImageWorkers& operator=(const ImageWorkers&) = delete;

  void submit(std::size_t index, const std::string& address, SpooledBody body);
  // Bodies waiting for a worker.
  std::size_t waiting() const;
  // Waits until every submitted body has been measured (or a failure stopped the work).
  void drain();

 private:
  struct Job {
    std::size_t index;
    const std::string* address;
    SpooledBody body;
  };
  void work();
  // One body, on whichever thread runs it.
  void measure(Job job);

  std::vector<Screenshot>& results_;
  FirstFailure& failure_;
  std::function<void()> changed_;
  mutable std::mutex mutex_;
  std::condition_variable wakeWorkers_, idle_;
  std::deque<Job> queue_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace feedsmith
