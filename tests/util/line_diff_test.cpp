// The unified diff: exact output for the shapes a dry run meets, and, on many
// random texts, a patch that turns the one text into the other with as few
// changed lines as possible.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "util/line_diff.h"

namespace feedsmith {
namespace {

TEST(LineDiff, WritesWhatDiffUWrites) {
  const struct {
    const char* name;
    // `diff` is the complete expected output, headers included; equal texts give an empty string
    // without even the headers.
    std::string before, after, diff;
  } cases[] = {
      {"equal texts", "a\nb\n", "a\nb\n", ""},
      {"a new file", "", "{\n}\n", "--- /dev/null\n+++ s.json\n@@ -0,0 +1,2 @@\n+{\n+}\n"},
      {"one line changed, context cut at three", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n",
       "--- /dev/null\n+++ s.json\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"changes far apart make two hunks", "a\n1\n2\n3\n4\n5\n6\n7\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
       "--- /dev/null\n+++ s.json\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
      {"changes six lines apart share a hunk", "a\n1\n2\n3\n4\n5\n6\nb\n", "A\n1\n2\n3\n4\n5\n6\nB\n",
       "--- /dev/null\n+++ s.json\n@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
      {"a line inserted at the start", "x\ny\n", "new\nx\ny\n",
       "--- /dev/null\n+++ s.json\n@@ -1,2 +1,3 @@\n+new\n x\n y\n"},
      {"a single line removed", "only\n", "", "--- /dev/null\n+++ s.json\n@@ -1 +0,0 @@\n-only\n"},
      {"the last line loses its break", "a\nb\n", "a\nb",
       "--- /dev/null\n+++ s.json\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"an open last line kept", "a\nb", "z\nb",
       "--- /dev/null\n+++ s.json\n@@ -1,2 +1,2 @@\n-a\n+z\n b\n\\ No newline at end of file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two names go into the headers as given, so `/dev/null` appears in each case, not only
    // for a new file.
    EXPECT_EQ(unifiedDiff(c.before, c.after, {"/dev/null", "s.json"}), c.diff);
  }
}

TEST(LineDiff, ColoursEachKindOfLineOnlyWhenAsked) {
  // The options are the number of context lines and whether to colour. Headers are bold, hunk
  // lines cyan, removals red and additions green, each reset before its line break; context lines
  // stay plain.
  const std::string diff = unifiedDiff("a\nb\n", "a\nc\n", {"s.json", "s.json"}, {3, true});
  EXPECT_EQ(diff,
            "\x1b[1m--- s.json\x1b[0m\n\x1b[1m+++ s.json\x1b[0m\n\x1b[36m@@ -1,2 +1,2 @@\x1b[0m\n a\n"
            "\x1b[31m-b\x1b[0m\n\x1b[32m+c\x1b[0m\n");
  EXPECT_EQ(unifiedDiff("a\nb\n", "a\nc\n", {"s.json", "s.json"}).find('\x1b'), std::string::npos);
}

// Splits at line breaks and drops them, so `a\nb` and `a\nb\n` give the same two lines and an
// empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The patch applied to `before` (texts whose lines all end with a break); also counts the changed lines.
std::string applied(const std::string& before, const std::string& diff, std::size_t& changed) {
  const std::vector<std::string> from = linesOf(before), patch = linesOf(diff);
  std::vector<std::string> to;
  std::size_t next = 0;  // the next line of `from` not yet copied
  // Starts at 2 to pass over the `---` and `+++` headers, which would otherwise be taken for a
  // removed and an added line.
  for (std::size_t p = 2; p < patch.size(); ++p) {
    const std::string& line = patch[p];
    if (line.rfind("@@ -", 0) == 0) {
      // `stoul` stops at the first character that is no digit, so `2,7 +2,7 @@` gives 2.
      std::size_t start = std::stoul(line.substr(4));
      const std::size_t comma = line.find(',');
      // A comma belongs to the old range only if it comes before the space that ends that range.
      // In `@@ -1 +0,0 @@` the first comma is in the new range, so the old one has no count and
      // means one line.
      const bool empty = comma < line.find(' ', 4) && std::stoul(line.substr(comma + 1)) == 0;
      const std::size_t first = empty ? start : start - 1;
      // Hunks must come in order and not overlap; a start before `next` would go back over lines
      // already used.
      EXPECT_GE(first, next);
      while (next < first) to.push_back(from.at(next++));
    } else if (line[0] == ' ') {
      // Context must match the old text exactly, and `at` throws if the patch runs past its end.
      EXPECT_EQ(from.at(next), line.substr(1));
      to.push_back(from.at(next++));
    } else if (line[0] == '-') {
      // A removed line is compared and stepped over but not copied to the result.
      EXPECT_EQ(from.at(next++), line.substr(1));
      ++changed;
    } else {
      // Whatever is left must be an addition. The marker for a missing last line break would fail
      // here, which is why the texts have to end with one.
      EXPECT_EQ(line[0], '+');
      to.push_back(line.substr(1));
      ++changed;
    }
  }
  while (next < from.size()) to.push_back(from[next++]);
  std::string out;
  for (const auto& l : to) out += l + "\n";
  return out;
}

// The fewest lines removed and added: both lengths less twice the longest common subsequence.
std::size_t fewestChanges(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // `lcs[i][j]` is the length of the longest common subsequence of `a` from line i on and `b` from
  // line j on. The extra row and column stand for an empty remainder and stay 0.
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  // Runs from the ends backwards, because each cell needs the ones below and to the right of it;
  // `i-- > 0` lets the unsigned index stop after 0.
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  // For lines a, b, c against a, c the subsequence has length 2, so 3 + 2 - 4 = 1: just b is
  // removed.
  return a.size() + b.size() - 2 * lcs[0][0];
}

TEST(LineDiff, RandomTextsGiveAMinimalPatchThatApplies) {
  // A fixed seed repeats the same texts on each run, so a failing round can be reproduced.
  std::mt19937 random(25);
  for (int round = 0; round < 600; ++round) {
    // Few distinct lines, so that the texts share many in many ways.
    const auto text = [&](std::size_t maxLines) {
      std::string out;
      // From 0 up to and including `maxLines`, so empty texts turn up too.
      const std::size_t count = random() % (maxLines + 1);
      for (std::size_t i = 0; i < count; ++i) out += std::string(1, char('a' + random() % 4)) + "\n";
      return out;
    };
    // The first 300 rounds use up to 12 lines, which keeps failures readable; the rest go up to
    // 60.
    const std::string before = text(round < 300 ? 12 : 60), after = text(round < 300 ? 12 : 60);
    SCOPED_TRACE(before + "=>\n" + after);
    // The context runs through 0, 1, 2 and 3 lines. With 0, a pure insertion gives an empty old
    // range, the special case `applied` handles.
    const std::string diff = unifiedDiff(before, after, {"x", "x"}, {std::size_t(round % 4), false});
    std::size_t changed = 0;
    EXPECT_EQ(before == after ? before : applied(before, diff, changed), after);
    // `applied` has counted the patch's removed and added lines. For equal texts it was not
    // called, and both sides are 0.
    EXPECT_EQ(changed, fewestChanges(linesOf(before), linesOf(after)));
  }
}

}  // namespace
}  // namespace feedsmith
