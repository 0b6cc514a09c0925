// The copy of the diagnostic log that FEEDSMITH_LOG asks for: one line per
// message with its UTC time, level, subsystem and category.
#include "util/diagnostic_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "build_settings.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using testing::readFile;
using testing::TestDir;
using testing::writeFile;

// Sets FEEDSMITH_LOG for one scope. The destructor unsets the variable, also when a failed ASSERT
// leaves the test early, so no later test inherits the target. It does not bring back a value set
// before.
class LogTarget {
 public:
  explicit LogTarget(const std::string& target) { setenv("FEEDSMITH_LOG", target.c_str(), 1); }
  ~LogTarget() { unsetenv("FEEDSMITH_LOG"); }
};

// The line without its timestamp, after checking that the timestamp is UTC to the millisecond.
std::string withoutTimestamp(const std::string& line) {
  // The pattern takes the space after the Z too, so what is left starts at the level.
  static const std::regex timestamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(line, match, timestamp)) << line;
  // A line that does not match comes back whole, so the caller's comparison fails and shows it.
  return match.empty() ? line : match.suffix().str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // After the loop, start stands just past the last line break. For "a\nb" that is 2 against a
  // size of 3, so the unfinished "b" is reported below instead of being dropped unseen.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the last line has no line break";
  return lines;
}

TEST(DiagnosticLog, AppendsOneLinePerMessageToTheNamedFile) {
  TestDir dir;
  const std::string subsystem = settings::kLogSubsystem;
  // A line already in the file shows whether opening the log truncates it.
  writeFile(dir / "log", "earlier\n");
  {
    LogTarget target((dir / "log").string());
    logDebug("Parsed date from provided string: 5/1/24, 1:45 PM");
    logError("Failed to determine .ipa size. Cannot read the size of \"/tmp/a\nb\x1b[2J.ipa\"\r: No such file");
  }
  std::vector<std::string> lines = linesOf(readFile(dir / "log"));
  // The earlier line and two messages; a raw line break from the second message would make four.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier");
  EXPECT_EQ(withoutTimestamp(lines[1]),
            "debug " + subsystem + " [Main] Parsed date from provided string: 5/1/24, 1:45 PM");
  // A line break inside a message must not split it, nor a control sequence reach a terminal that shows the log.
  EXPECT_EQ(withoutTimestamp(lines[2]), "error " + subsystem +
                                            " [Main] Failed to determine .ipa size. Cannot read the size of "
                                            "\"/tmp/a\\x0Ab\\x1B[2J.ipa\"\\x0D: No such file");
}

TEST(DiagnosticLog, StderrMeansStandardErrorAndAnUnsetVariableWritesNoCopy) {
  TestDir dir;
  int saved = dup(STDERR_FILENO);
  int capture = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Checked before standard error is replaced, so a failure here leaves it untouched.
  ASSERT_GE(capture, 0);
  dup2(capture, STDERR_FILENO);
  {
    LogTarget target("stderr");
    logError("to standard error");
  }
  // The variable is unset by now but standard error is still captured, so a stray copy would show
  // up as a second line.
  logError("only to the system log");
  // Restored before the checks, so that later output reaches the real standard error.
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(capture);
  std::vector<std::string> lines = linesOf(readFile(dir / "stderr"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(withoutTimestamp(lines[0]), "error " + std::string(settings::kLogSubsystem) + " [Main] to standard error");
}

TEST(LogFormat, FillsEachSlotWithTheNextArgumentUnchanged) {
  EXPECT_EQ(logFormat("Failed to parse date %{public}s. %{public}s", {"01/05/2024", "why %{public}s"}),
            "Failed to parse date 01/05/2024. why %{public}s");
  // A slot without an argument stays as written, while a surplus argument is dropped. An empty
  // argument still fills its slot.
  EXPECT_EQ(logFormat("a %{public}s b %{public}s", {"1"}), "a 1 b %{public}s");
  EXPECT_EQ(logFormat("no slot", {"x"}), "no slot");
  EXPECT_EQ(logFormat("%{public}s", {""}), "");
}

}  // namespace
}  // namespace feedsmith
