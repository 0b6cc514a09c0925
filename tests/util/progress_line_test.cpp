// The progress line's text, and when it is drawn: on a terminal only, after
// its delay, at most ten times a second, erased at the end.
#include "util/progress_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace feedsmith {
namespace {

using namespace std::chrono_literals;

ProgressState progress(std::uint64_t done, std::optional<std::uint64_t> total = {}, std::size_t itemsDone = 0,
                       std::size_t items = 1) {
  ProgressState state;
  state.done = done;
  state.total = total;
  state.itemsDone = itemsDone;
  state.items = items;
  return state;
}

TEST(ProgressLine, TextSaysWhatIsKnown) {
  const std::uint64_t MiB = 1 << 20;
  const struct {
    ProgressState state;
    double elapsed;
    const char* text;
  } cases[] = {
      {progress(12 * MiB, 48 * MiB), 2, "Downloading 12.0 MiB of 48.0 MiB, 6.0 MiB/s, 6 s left"},
      {progress(500), 1, "Downloading 500 B, 500 B/s"},
      {progress(0, 1 << 30), 0, "Downloading 0 B of 1.0 GiB"},
      {progress(3 * MiB, 4 * MiB, 3, 50), 3, "Downloading 3 of 50 files: 3.0 MiB of 4.0 MiB, 1.0 MiB/s, 1 s left"},
      {progress(1 * MiB, 600 * MiB), 1, "Downloading 1.0 MiB of 600.0 MiB, 1.0 MiB/s, 9 min 59 s left"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatProgress("Downloading", c.state, c.elapsed), c.text);
}

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(ProgressLine, DrawnOnATerminalAfterItsDelayAndErased) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    ProgressLine line("Reading", 200ms, slave);
    line.update(progress(1));  // before the delay: nothing
    std::this_thread::sleep_for(250ms);
    for (int i = 0; i < 50; ++i) line.update(progress(std::uint64_t(i) + 2));  // at once: drawn once
  }
  ::close(slave);
  std::string text = drain(master);
  ::close(master);
  EXPECT_EQ(text.rfind("\rReading 2 B", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2) << text;
  EXPECT_TRUE(text.ends_with("\r\x1b[K"));

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  {
    ProgressLine line("Reading", 0ms, pipe[1]);
    line.update(progress(1));
  }
  ::close(pipe[1]);
  EXPECT_EQ(drain(pipe[0]), "");
  ::close(pipe[0]);
}

}  // namespace
}  // namespace feedsmith
