// One line of progress on a terminal for the long parts of a run.
//
// A person watching a gigabyte arrive wants to see it move; a script or a log
// wants nothing. So the line is drawn only when its descriptor (standard error)
// is a terminal, first after a short delay (work that ends sooner shows
// nothing), then redrawn at most ten times a second, and erased when the work
// is done, leaving the terminal as it was. Updates may come from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace feedsmith {

struct ProgressState {
  std::uint64_t done = 0;                // bytes so far
  std::optional<std::uint64_t> total;    // bytes in all, when known
  std::size_t itemsDone = 0, items = 1;  // several transfers show their count
};

// "Downloading 3 of 50 files: 12.0 MiB of 20.0 MiB, 8.0 MiB/s, 1 s left"; the
// count only for several items, the total, rate and time left only when known.
std::string formatProgress(const std::string& label, const ProgressState& state, double elapsedSeconds);

class ProgressLine {
 public:
  ProgressLine(std::string label, std::chrono::milliseconds delay, int fd);
  ~ProgressLine();  // erases the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(const ProgressState& state);
  // Erases the line now; later updates draw nothing.
  void finish();

 private:
  void draw(const std::string& text);

  std::string label_;
  int fd_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_, lastDraw_{};
  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  bool drawn_ = false, finished_ = false;
};

// For the interrupt watcher: erases whatever line is shown, without waiting for
// a thread that is drawing one, and draws nothing more, so an interrupted run
// leaves the terminal as it found it.
void eraseProgressLineForInterrupt() noexcept;

}  // namespace feedsmith
