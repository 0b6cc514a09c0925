// The progress line; see progress_line.h.
#include "util/progress_line.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <compare>
#include <cstdio>
#include <utility>

namespace feedsmith {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The descriptor a line is drawn on now (-1 for none), and whether an interrupt
// has taken the terminal back: read without the line's lock, because the
// interrupt watcher must not wait for a drawing thread.
std::atomic<int> shownOn{-1};
std::atomic<bool> interrupted{false};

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

std::string formatProgress(const std::string& label, const ProgressState& state, double elapsedSeconds) {
  std::string line = label;
  if (state.items > 1) line += " " + std::to_string(state.itemsDone) + " of " + std::to_string(state.items) + " files:";
  line += " " + amount(double(state.done));
  if (state.total) line += " of " + amount(double(*state.total));
  if (elapsedSeconds > 0.05 && state.done > 0) {
    double rate = double(state.done) / elapsedSeconds;
    line += ", " + amount(rate) + "/s";
    if (state.total && *state.total >= state.done)
      line += ", " + duration(double(*state.total - state.done) / rate) + " left";
  }
  return line;
}

ProgressLine::ProgressLine(std::string label, std::chrono::milliseconds delay, int fd)
    : label_(std::move(label)),
      fd_(fd),
      enabled_(::isatty(fd) == 1),
      start_(std::chrono::steady_clock::now()),
      delay_(delay) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::update(const ProgressState& state) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (finished_ || now - start_ < delay_ || (drawn_ && now - lastDraw_ < kRedrawInterval)) return;
  lastDraw_ = now;
  draw(formatProgress(label_, state, std::chrono::duration<double>(now - start_).count()));
}

void ProgressLine::draw(const std::string& text) {
  if (interrupted.load()) return;
  // Back to the line's start, the text, and the rest of any longer earlier text cleared.
  writeFully(fd_, "\r" + text + "\x1b[K");
  drawn_ = true;
  shownOn.store(fd_);
}

void ProgressLine::finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  if (drawn_ && !interrupted.load()) writeFully(fd_, "\r\x1b[K");
  shownOn.store(-1);
}

void eraseProgressLineForInterrupt() noexcept {
  interrupted.store(true);
  const int fd = shownOn.exchange(-1);
  if (fd >= 0) {
    static const char kErase[] = "\r\x1b[K";
    [[maybe_unused]] ssize_t ignored = ::write(fd, kErase, sizeof kErase - 1);
  }
}

}  // namespace feedsmith
