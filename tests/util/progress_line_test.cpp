// The progress line's text, and when it is drawn: on a terminal only, after
// its delay, at most ten times a second, erased at the end; fitted to the
// terminal's width, read again when the terminal is resized.
#include "util/progress_line.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/terminal.h"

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
  for (const auto& c : cases) EXPECT_EQ(formatProgress({"Downloading"}, c.state, c.elapsed, 200), c.text);
}

const std::uint64_t MiB = 1 << 20;
const std::string kLongName = "Acme-Enterprise-Notes-Internal-Build-2024.ipa";

TEST(ProgressLine, FitsItsWidthShorteningTheNameBeforeDroppingFigures) {
  const ProgressState half = progress(512 * MiB, 1024 * MiB), several = progress(3 * MiB, 4 * MiB, 3, 50);
  const ProgressState bytes = progress(500);
  const struct {
    ProgressLabel label;
    const ProgressState& state;
    std::size_t columns;
    std::string text;
  } cases[] = {
      {{"Downloading", kLongName},
       half,
       200,
       "Downloading " + kLongName + ": 512.0 MiB of 1.0 GiB, 8.0 MiB/s, 1 min 04 s left"},
      {{"Downloading", kLongName},
       half,
       79,
       "Downloading Acme-Ent\u2026"
       "2024.ipa: 512.0 MiB of 1.0 GiB, 8.0 MiB/s, 1 min 04 s left"},
      // The name as short as it gets, then the rate goes and the name has room again.
      {{"Downloading", kLongName},
       half,
       71,
       "Downloading Acme\u2026.ipa: 512.0 MiB of 1.0 GiB, 8.0 MiB/s, 1 min 04 s left"},
      {{"Downloading", kLongName},
       half,
       70,
       "Downloading Acme-Ente\u2026-2024.ipa: 512.0 MiB of 1.0 GiB, 1 min 04 s left"},
      {{"Downloading", kLongName}, half, 59, "Downloading Acme-Enterpr\u2026ild-2024.ipa: 512.0 MiB of 1.0 GiB"},
      {{"Downloading", kLongName}, half, 42, "Downloading Acme-Enterpr\u2026ild-2024.ipa: 50%"},
      {{"Downloading", kLongName},
       half,
       29,
       "Downloading Acme-E\u2026"
       "4.ipa: 50%"},
      {{"Downloading", kLongName},
       half,
       25,
       "Downloading Acme-E\u2026"
       "4.ipa:"},
      // Too narrow for anything useful: the most that fits.
      {{"Downloading", kLongName}, half, 21, "Downloading Acme-Ente"},
      {{"Downloading", kLongName}, half, 0, ""},
      {{"Downloading"}, several, 40, "Downloading 3 of 50 files: 75%"},
      {{"Downloading"}, several, 29, "Downloading 3 of 50 files:"},
      {{"Downloading"}, several, 10, "Downloadin"},
      // Wide characters take two columns and are never halved: an odd column stays empty.
      {{"Reading", "\u65e5\u672c\u8a9e\u306e\u30a2\u30d7\u30ea\u540d\u524d\u3067\u3059.ipa"},
       bytes,
       30,
       "Reading \u65e5\u672c\u8a9e\u2026\u3067\u3059.ipa: 500 B"},
      {{"Reading", "\u65e5\u672c\u8a9e\u306e\u30a2\u30d7\u30ea\u540d\u524d\u3067\u3059.ipa"},
       bytes,
       29,
       "Reading \u65e5\u672c\u8a9e\u2026\u3059.ipa: 500 B"},
      // A combining mark stays on its letter.
      {{"Reading", "Cafe\u0301-Menu-Deluxe-Edition.ipa"}, bytes, 24, "Reading Cafe\u0301\u2026.ipa: 500 B"},
      // Controls in a name are escaped, and an escape is never cut in half.
      {{"Reading", "ab\x1b[2J-Notes.ipa"}, bytes, 80, "Reading ab\\x1B[2J-Notes.ipa: 500 B, 8 B/s"},
      {{"Reading", "ab\x1b[2J-Notes.ipa"}, bytes, 24, "Reading ab\u2026es.ipa: 500 B"},
      {{"Downloading",
        "\xc2\x9b"
        "31mApp.ipa"},
       bytes,
       80,
       "Downloading \\u009B31mApp.ipa: 500 B, 8 B/s"},
      {{"Reading", "\x1b]0;owned\x07-Notes-Internal-Build.ipa"}, bytes, 30, "Reading \\x1B]0;\u2026ild.ipa: 500 B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = formatProgress(c.label, c.state, 64, c.columns);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(testing::shownColumns(text), c.columns);
  }
}

// Whether every backslash in `text` starts a whole escape (\xHH or \uHHHH).
bool escapesAreWhole(const std::string& text) {
  for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 1)) {
    std::size_t digits = text.compare(at, 2, "\\x") == 0 ? 2 : text.compare(at, 2, "\\u") == 0 ? 4 : 0;
    if (digits == 0 || at + 2 + digits > text.size()) return false;
    for (std::size_t i = at + 2; i < at + 2 + digits; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

TEST(ProgressLine, NeverWiderThanItsWidthAndAlwaysPrintable) {
  const std::vector<ProgressLabel> labels = {
      {"Downloading", kLongName},
      {"Downloading"},
      {"Reading", "\u30a2\u30d7\u30ea\u540d\u524d\u3067\u3059-\u65e5\u672c\u8a9e\u7248.ipa"},
      {"Reading", "e\u0301\u0301\u0301-Cafe\u0301-\xc2\x9b\x1b[31m-\xff\xfe-Notes.ipa"},
      {"Downloading", "\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b.ipa"},
  };
  const std::vector<ProgressState> states = {progress(512 * MiB, 1024 * MiB), progress(3 * MiB, 4 * MiB, 3, 50),
                                             progress(7 * MiB, 1 * MiB), progress(0)};
  for (const ProgressLabel& label : labels) {
    for (const ProgressState& state : states) {
      const std::string whole = formatProgress(label, state, 64, 1000);
      for (std::size_t columns = 0; columns <= 130; ++columns) {
        SCOPED_TRACE(label.name + " at " + std::to_string(columns));
        const std::string text = formatProgress(label, state, 64, columns);
        EXPECT_LE(testing::shownColumns(text), columns) << text;  // throws on a raw control or broken UTF-8
        EXPECT_TRUE(escapesAreWhole(text)) << text;
        if (testing::shownColumns(whole) <= columns) {
          EXPECT_EQ(text, whole);
        }
      }
    }
  }
}

// Reads until end of file or an error, since a Linux terminal's master side reports EIO, not end
// of file, once the slave is closed. The writing end must be closed first, or the last read would
// wait.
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
    ProgressLine line({"Reading"}, 200ms, slave);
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
    ProgressLine line({"Reading"}, 0ms, pipe[1]);
    line.update(progress(1));
  }
  ::close(pipe[1]);
  EXPECT_EQ(drain(pipe[0]), "");
  ::close(pipe[0]);
}

// The widest line drawn, in the columns the terminal shows.
std::size_t widest(const std::vector<std::string>& lines) {
  std::size_t columns = 0;
  for (const std::string& line : lines) columns = std::max(columns, testing::shownColumns(line));
  return columns;
}

TEST(ProgressLine, FollowsTheTerminalsWidth) {
  const ProgressState state = progress(512 * MiB, 1024 * MiB);
  {
    // Resized: the next update redraws at the new width at once, without waiting out the redraw interval.
    testing::Terminal terminal = testing::openTerminal(40);
    {
      ProgressLine line({"Downloading", kLongName}, 0ms, terminal.slave);
      line.update(state);
      testing::resizeTerminal(terminal.master, 100);
      ::raise(SIGWINCH);
      line.update(state);
      line.update(state);  // and then within the interval again: nothing
    }
    ::close(terminal.slave);
    std::vector<std::string> lines = testing::drawnLines(drain(terminal.master));
    ::close(terminal.master);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(testing::shownColumns(lines[0]), 39u) << lines[0];  // never the last column
    EXPECT_GT(testing::shownColumns(lines[1]), 40u) << lines[1];
    EXPECT_LE(testing::shownColumns(lines[1]), 99u) << lines[1];
  }
  // A terminal that does not know its width: COLUMNS, else 80.
  const struct {
    const char* columns;  // nullptr: unset
    std::size_t widest;
  } cases[] = {{"50", 49}, {nullptr, 79}, {"wide", 79}, {"0", 79}};
  const char* before = std::getenv("COLUMNS");
  const std::string saved = before != nullptr ? before : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns != nullptr ? c.columns : "unset");
    if (c.columns != nullptr) ::setenv("COLUMNS", c.columns, 1);
    else ::unsetenv("COLUMNS");
    testing::Terminal terminal = testing::openTerminal(0);
    {
      ProgressLine line({"Downloading", kLongName}, 0ms, terminal.slave);
      line.update(state);
    }
    ::close(terminal.slave);
    std::vector<std::string> lines = testing::drawnLines(drain(terminal.master));
    ::close(terminal.master);
    EXPECT_EQ(widest(lines), c.widest);
  }
  if (before != nullptr) ::setenv("COLUMNS", saved.c_str(), 1);
  else ::unsetenv("COLUMNS");
}

}  // namespace
}  // namespace feedsmith
