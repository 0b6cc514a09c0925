// The progress line; see progress_line.h.
#include "util/progress_line.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "util/terminal_text.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The descriptor a line is drawn on now (-1 for none), and whether an interrupt
// has taken the terminal back: read without the line's lock, because the
// interrupt watcher must not wait for a drawing thread.
std::atomic<int> shownOn{-1};
std::atomic<bool> interrupted{false};
// Draws under way: one that saw no interrupt yet may write its line after the
// watcher's erase, so the watcher lets it end first. It waits no longer than
// kLongestDrawWait, as a terminal stopped by ^S takes no output at all.
std::atomic<int> drawing{0};
constexpr auto kLongestDrawWait = std::chrono::milliseconds(500);

// Counted by the SIGWINCH handler and compared by each line on its next
// redraw: an atomic counter is all a handler may touch, and a count (rather
// than a flag one line would clear) lets every line see the same resize.
std::atomic<unsigned> resizes{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// A file name is shortened to no fewer columns than this ("Acme….ipa") before figures are dropped.
constexpr std::size_t kShortestName = 9;

void countResize(int) { resizes.fetch_add(1, std::memory_order_relaxed); }

// Installed once, by the first line drawn on a terminal; SA_RESTART keeps it
// from interrupting the reads and writes of other threads. A handler someone
// else installed is left in place.
void followResizes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGWINCH, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN))
      return;
    struct sigaction action {};
    action.sa_handler = countResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, nullptr);
  });
}

// The width of the terminal on `fd`: as the terminal says, else COLUMNS (as a
// shell exports it), else the 80 columns of the classic terminal.
std::size_t widthOf(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    unsigned value = 0;
    const char* end = columns + std::strlen(columns);
    auto [stop, error] = std::from_chars(columns, end, value);
    if (error == std::errc() && stop == end && value > 0 && value <= 0xFFFF) return value;
  }
  return 80;
}

std::string amount(double bytes) {
  static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string duration(double seconds) {
  long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, s / 60 % 60);
  else if (s >= 60) std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld s", s);
  return text;
}

void writeFully(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n <= 0) return;  // a terminal that went away: progress is not worth failing for
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string formatProgress(const ProgressLabel& label, const ProgressState& state, double elapsedSeconds,
                           std::size_t columns) {
  std::string count;
  if (state.items > 1) count = " " + std::to_string(state.itemsDone) + " of " + std::to_string(state.items) + " files:";
  std::string size = amount(double(state.done)), rate, left, compact = size;
  if (state.total) {
    size += " of " + amount(double(*state.total));
    // Capped before the conversion: more bytes than announced must not overflow it.
    if (*state.total > 0)
      compact =
          std::to_string(long(std::min(100.0, std::floor(double(state.done) * 100 / double(*state.total))))) + "%";
  }
  if (elapsedSeconds > 0.05 && state.done > 0) {
    double speed = double(state.done) / elapsedSeconds;
    rate = ", " + amount(speed) + "/s";
    if (state.total && *state.total >= state.done)
      left = ", " + duration(double(*state.total - state.done) / speed) + " left";
  }
  // From the whole line to none of the figures: the rate goes first, being the
  // least telling, then the time left, then the size, shortened to a percentage.
  std::vector<std::string> figures = {" " + size + rate + left, " " + size + left, " " + size, " " + compact, ""};
  figures.erase(std::unique(figures.begin(), figures.end()), figures.end());

  const std::string action = visibleText(label.action);
  if (label.name.empty()) {
    for (const std::string& shown : figures)
      if (terminalColumns(action + count + shown) <= columns) return action + count + shown;
    return startWithin(action + count, columns);
  }
  const std::size_t nameColumns = terminalColumns(label.name);
  for (const std::string& shown : figures) {
    const std::string after = ":" + count + shown;
    const std::size_t around = terminalColumns(action + " " + after);
    if (around + std::min(nameColumns, kShortestName) <= columns)
      return action + " " + shortenedWithin(label.name, columns - around) + after;
  }
  return startWithin(label.action + " " + label.name + ":" + count, columns);
}

ProgressLine::ProgressLine(ProgressLabel label, std::chrono::milliseconds delay, int fd)
    : label_(std::move(label)),
      fd_(fd),
      enabled_(::isatty(fd) == 1),
      start_(std::chrono::steady_clock::now()),
      delay_(delay) {
  if (!enabled_) return;
  followResizes();
  // Counted before the width is read, so a resize in between is not missed.
  seenResizes_ = resizes.load();
  columns_ = widthOf(fd_);
}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::update(const ProgressState& state) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (finished_ || now - start_ < delay_) return;
  // A resized terminal is redrawn at once: the line shown may no longer fit.
  const unsigned seen = resizes.load();
  const bool resized = seen != seenResizes_;
  if (drawn_ && !resized && now - lastDraw_ < kRedrawInterval) return;
  if (resized) {
    seenResizes_ = seen;
    columns_ = widthOf(fd_);
  }
  lastDraw_ = now;
  // The last column stays empty: writing there makes some terminals wrap.
  const std::size_t room = columns_ > 0 ? columns_ - 1 : 0;
  draw(formatProgress(label_, state, std::chrono::duration<double>(now - start_).count(), room));
}

void ProgressLine::draw(const std::string& text) {
  // Back to the line's start, the text, and the rest of any longer earlier text cleared.
  const std::string line = "\r" + text + "\x1b[K";
  // Counted before the interrupt is looked at, so that the watcher either sees this draw or is seen by it.
  drawing.fetch_add(1);
  if (!interrupted.load()) {
    writeFully(fd_, line);
    drawn_ = true;
    shownOn.store(fd_);
  }
  drawing.fetch_sub(1);
}

void ProgressLine::finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  // After an interrupt the line is the watcher's to erase, and it must still find where it is.
  if (interrupted.load()) return;
  if (drawn_) writeFully(fd_, "\r\x1b[K");
  shownOn.store(-1);
}

void eraseProgressLineForInterrupt() noexcept {
  interrupted.store(true);
  const auto giveUp = std::chrono::steady_clock::now() + kLongestDrawWait;
  while (drawing.load() != 0 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int fd = shownOn.exchange(-1);
  if (fd >= 0) {
    static const char kErase[] = "\r\x1b[K";
    [[maybe_unused]] ssize_t ignored = ::write(fd, kErase, sizeof kErase - 1);
  }
}

}  // namespace feedsmith
