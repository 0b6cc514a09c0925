// One line of progress on a terminal for the long parts of a run.
//
// A person watching a gigabyte arrive wants to see it move; a script or a log
// wants nothing. So the line is drawn only when its descriptor (standard error)
// is a terminal, first after a short delay (work that ends sooner shows
// nothing), then redrawn at most ten times a second, and erased when the work
// is done, leaving the terminal as it was. Updates may come from any thread.
//
// The line is redrawn in place, which only works while it fits on one row: so
// it is fitted to the terminal's width, read again after the terminal says it
// was resized (SIGWINCH), and never reaches the last column, where some
// terminals wrap. A file's name is outside text, shown escaped.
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

// What the line is about: "Downloading" alone, or with the one file's name
// ("Downloading App.ipa:").
struct ProgressLabel {
  std::string action;
  std::string name = {};  // as it came (a path, an address); empty for none
};

// "Downloading 3 of 50 files: 12.0 MiB of 20.0 MiB, 8.0 MiB/s, 1 s left"; the
// count only for several items, the total, rate and time left only when known.
// The text takes at most `columns` columns: the name is shortened in the middle
// first, then the figures go (the rate, the time left, then the size, which
// becomes a percentage before it goes); where not even that fits, it is the
// start of the line.
std::string formatProgress(const ProgressLabel& label, const ProgressState& state, double elapsedSeconds,
                           std::size_t columns);

class ProgressLine {
 public:
  ProgressLine(ProgressLabel label, std::chrono::milliseconds delay, int fd);
  ~ProgressLine();  // erases the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(const ProgressState& state);
  // Erases the line now; later updates draw nothing.
  void finish();

 private:
  void draw(const std::string& text);

  ProgressLabel label_;
  int fd_;
  bool enabled_;
  std::size_t columns_ = 0;   // the terminal's width when last read
  unsigned seenResizes_ = 0;  // the resizes counted when it was read
  std::chrono::steady_clock::time_point start_, lastDraw_{};
  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  bool drawn_ = false, finished_ = false;
};

// For the interrupt watcher: erases whatever line is shown and draws nothing
// more, so an interrupted run leaves the terminal as it found it. A draw under
// way is let end first (its line would land after the erase), but only for a
// moment: the line's lock is never waited for, as a thread drawing on a stopped
// terminal may hold it for good.
void eraseProgressLineForInterrupt() noexcept;

}  // namespace feedsmith
