// The line diff; see line_diff.h.
//
// Lines are numbered first (equal lines share a number), so the comparison
// works on integers. The middle snake of each range splits it in two, and the
// halves wait on a stack of our own rather than the call stack, which a long
// run of alternating changes would otherwise exhaust. What it finds is a flag
// per line, removed or added; hunks are then read off the two flag arrays.
#include "util/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace feedsmith {
namespace {

struct Lines {
  std::vector<std::string_view> text;  // without their line breaks
  bool endsWithBreak = true;           // false when the last line has no "\n"
};

Lines splitLines(std::string_view text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.text.push_back(text.substr(start));
      lines.endsWithBreak = false;
      break;
    }
    lines.text.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

using Index = std::ptrdiff_t;

class Comparison {
 public:
  Comparison(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
      : a_(a), b_(b), removed_(a.size(), false), added_(b.size(), false) {}

  void run() {
    struct Range {
      Index aLow, aHigh, bLow, bHigh;
    };
    std::vector<Range> pending{{0, Index(a_.size()), 0, Index(b_.size())}};
    while (!pending.empty()) {
      Range r = pending.back();
      pending.pop_back();
      while (r.aLow < r.aHigh && r.bLow < r.bHigh && a_[r.aLow] == b_[r.bLow]) ++r.aLow, ++r.bLow;
      while (r.aLow < r.aHigh && r.bLow < r.bHigh && a_[r.aHigh - 1] == b_[r.bHigh - 1]) --r.aHigh, --r.bHigh;
      if (r.aLow == r.aHigh || r.bLow == r.bHigh) {
        for (Index i = r.aLow; i < r.aHigh; ++i) removed_[i] = true;
        for (Index j = r.bLow; j < r.bHigh; ++j) added_[j] = true;
        continue;
      }
      const auto split = middleSnake(r.aLow, r.aHigh, r.bLow, r.bHigh);
      if (!split) {  // nothing in common
        for (Index i = r.aLow; i < r.aHigh; ++i) removed_[i] = true;
        for (Index j = r.bLow; j < r.bHigh; ++j) added_[j] = true;
        continue;
      }
      pending.push_back({split->first, r.aHigh, split->second, r.bHigh});
      pending.push_back({r.aLow, split->first, r.bLow, split->second});
    }
  }

  const std::vector<bool>& removed() const { return removed_; }
  const std::vector<bool>& added() const { return added_; }

 private:
  // Where the forward and the backward search of an edit script meet, as a
  // point (x, y) strictly inside the range; none when the lines share nothing.
  // The ranges have no common first or last line, so either half is smaller.
  std::optional<std::pair<Index, Index>> middleSnake(Index aLow, Index aHigh, Index bLow, Index bHigh) const {
    const Index n = aHigh - aLow, m = bHigh - bLow;
    const Index maxD = (n + m + 1) / 2;
    const Index offset = maxD + 1;
    const Index length = 2 * maxD + 3;
    std::vector<Index> forward(length, -1), backward(length, -1);
    forward[offset + 1] = 0;
    backward[offset + 1] = 0;
    const Index delta = n - m;
    const bool front = delta % 2 != 0;
    Index k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    const auto A = [&](Index i) { return a_[aLow + i]; };
    const auto B = [&](Index j) { return b_[bLow + j]; };
    for (Index d = 0; d < maxD; ++d) {
      for (Index k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        const Index k1o = offset + k1;
        Index x1 =
            (k1 == -d || (k1 != d && forward[k1o - 1] < forward[k1o + 1])) ? forward[k1o + 1] : forward[k1o - 1] + 1;
        Index y1 = x1 - k1;
        while (x1 < n && y1 < m && A(x1) == B(y1)) ++x1, ++y1;
        forward[k1o] = x1;
        if (x1 > n) {
          k1end += 2;
        } else if (y1 > m) {
          k1start += 2;
        } else if (front) {
          const Index k2o = offset + delta - k1;
          if (k2o >= 0 && k2o < length && backward[k2o] != -1 && x1 >= n - backward[k2o])
            return std::pair{aLow + x1, bLow + y1};
        }
      }
      for (Index k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        const Index k2o = offset + k2;
        Index x2 = (k2 == -d || (k2 != d && backward[k2o - 1] < backward[k2o + 1])) ? backward[k2o + 1]
                                                                                    : backward[k2o - 1] + 1;
        Index y2 = x2 - k2;
        while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1)) ++x2, ++y2;
        backward[k2o] = x2;
        if (x2 > n) {
          k2end += 2;
        } else if (y2 > m) {
          k2start += 2;
        } else if (!front) {
          const Index k1o = offset + delta - k2;
          if (k1o >= 0 && k1o < length && forward[k1o] != -1) {
            const Index x1 = forward[k1o];
            const Index y1 = offset + x1 - k1o;
            if (x1 >= n - x2) return std::pair{aLow + x1, bLow + y1};
          }
        }
      }
    }
    return std::nullopt;
  }

  const std::vector<std::uint32_t>& a_;
  const std::vector<std::uint32_t>& b_;
  std::vector<bool> removed_, added_;
};

struct Colours {
  std::string_view header, hunk, removal, addition, reset;
};

Colours coloursFor(bool colour) {
  if (!colour) return {};
  return {"\x1b[1m", "\x1b[36m", "\x1b[31m", "\x1b[32m", "\x1b[0m"};
}

// "-3,2" as a hunk header gives it: the start is the line before when the count is 0, and a count of 1 is left out.
std::string range(char sign, std::size_t start, std::size_t count) {
  std::string out(1, sign);
  out += std::to_string(count == 0 ? start : start + 1);
  if (count != 1) out += "," + std::to_string(count);
  return out;
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): over 80 lines; to be split
std::string unifiedDiff(std::string_view before, std::string_view after, const DiffLabels& labels,
                        const DiffStyle& style) {
  if (before == after) return {};
  const Lines a = splitLines(before), b = splitLines(after);

  std::unordered_map<std::string_view, std::uint32_t> numbers;
  const auto number = [&](const Lines& lines, bool lastIsOpen) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.text.size());
    for (std::size_t i = 0; i < lines.text.size(); ++i) {
      // A last line without its break differs from the same text with one.
      const bool open = lastIsOpen && i + 1 == lines.text.size();
      const auto [it, added] = numbers.try_emplace(lines.text[i], static_cast<std::uint32_t>(2 * numbers.size() + 2));
      (void)added;
      out.push_back(it->second + (open ? 1 : 0));
    }
    return out;
  };
  const std::vector<std::uint32_t> aNumbers = number(a, !a.endsWithBreak);
  const std::vector<std::uint32_t> bNumbers = number(b, !b.endsWithBreak);
  Comparison comparison(aNumbers, bNumbers);
  comparison.run();
  const std::vector<bool>& removed = comparison.removed();
  const std::vector<bool>& added = comparison.added();

  // The edit script as one list: each entry an unchanged pair, a removed line or an added line.
  enum class Op { same, remove, add };
  struct Step {
    Op op;
    std::size_t i, j;  // positions in `a` and `b` before the step
  };
  std::vector<Step> steps;
  for (std::size_t i = 0, j = 0; i < a.text.size() || j < b.text.size();) {
    if (i < a.text.size() && removed[i]) {
      steps.push_back({Op::remove, i, j});
      ++i;
    } else if (j < b.text.size() && added[j]) {
      steps.push_back({Op::add, i, j});
      ++j;
    } else {
      steps.push_back({Op::same, i, j});
      ++i, ++j;
    }
  }

  const Colours c = coloursFor(style.colour);
  std::string out;
  out.append(c.header).append("--- ").append(labels.before).append(c.reset).append("\n");
  out.append(c.header).append("+++ ").append(labels.after).append(c.reset).append("\n");
  const auto line = [&](std::string_view colour, char sign, const Lines& lines, std::size_t index) {
    out.append(colour).append(1, sign).append(lines.text[index]).append(colour.empty() ? "" : c.reset).append("\n");
    if (index + 1 == lines.text.size() && !lines.endsWithBreak) out.append("\\ No newline at end of file\n");
  };

  const std::size_t context = style.context;
  std::size_t s = 0;
  while (s < steps.size()) {
    if (steps[s].op == Op::same) {
      ++s;
      continue;
    }
    // A hunk: from `context` unchanged steps before this change to `context` after the last change that
    // lies within 2 * context unchanged steps of the one before it.
    const std::size_t first = s >= context ? s - context : 0;
    std::size_t last = s;  // one past the last change
    for (std::size_t t = s, sameRun = 0; t < steps.size(); ++t) {
      if (steps[t].op == Op::same) {
        if (++sameRun > 2 * context) break;
      } else {
        sameRun = 0;
        last = t + 1;
      }
    }
    const std::size_t end = std::min(steps.size(), last + context);
    std::size_t aCount = 0, bCount = 0;
    for (std::size_t t = first; t < end; ++t) {
      if (steps[t].op != Op::add) ++aCount;
      if (steps[t].op != Op::remove) ++bCount;
    }
    out.append(c.hunk)
        .append("@@ ")
        .append(range('-', steps[first].i, aCount))
        .append(" ")
        .append(range('+', steps[first].j, bCount))
        .append(" @@")
        .append(c.reset)
        .append("\n");
    for (std::size_t t = first; t < end; ++t) {
      switch (steps[t].op) {
        case Op::same: line({}, ' ', a, steps[t].i); break;
        case Op::remove: line(c.removal, '-', a, steps[t].i); break;
        case Op::add: line(c.addition, '+', b, steps[t].j); break;
      }
    }
    s = end;
  }
  return out;
}

}  // namespace feedsmith
