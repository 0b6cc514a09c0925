// Measuring downloaded images on a few threads while the downloads go on.
//
// Decoding an image takes longer than receiving it on a fast link, and some
// decoders need memory in proportion to the image (a progressive JPEG's
// coefficients, a whole WebP file). A small, fixed set of worker threads takes
// the finished bodies from their spool files in turn: decoding overlaps the
// transfers, and memory is bounded by the number of workers, not by the number
// of screenshots. Each result lands in the slot of its address.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "source/records.h"
#include "util/file_io.h"
#include "util/first_failure.h"

namespace feedsmith {

// Memory that bodies may hold while they wait for a worker, shared by all of
// them; a body that finds none left goes to a file instead.
class SpoolBudget {
 public:
  explicit SpoolBudget(std::size_t bytes) : left_(bytes) {}
  bool take(std::size_t bytes);
  void give(std::size_t bytes) { left_ += bytes; }

 private:
  std::atomic<std::size_t> left_;
};

// A finished body: in memory (counted in the budget) or in an unnamed file.
struct SpooledBody {
  std::vector<std::uint8_t> bytes;
  FileDescriptor file;
  long status = 0;  // the response's HTTP status
};

// The failure for a body from `address` that is not an image: what the server
// answered, for an error status, else "Invalid image at screenshot URL: <address>".
std::string notAnImage(const std::string& address, long status);

class ImageWorkers {
 public:
  // `results` is filled by index; `changed` is called (from a worker) whenever
  // a measurement ends, so that the download loop can look again. Starts as
  // many of `threads` as the system allows; with none, submit() measures each
  // body itself.
  ImageWorkers(std::size_t threads, std::vector<Screenshot>& results, FirstFailure& failure, SpoolBudget& budget,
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
  SpoolBudget& budget_;
  std::function<void()> changed_;
  mutable std::mutex mutex_;
  std::condition_variable wakeWorkers_, idle_;
  std::deque<Job> queue_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace feedsmith
