// Fuzz target: the unified diff a dry run prints, over any two texts.
//
// The first byte chooses the style (bits 0-2: lines of context; bit 3:
// colours), the rest is the text before, a NUL, and the text after. Without
// colours the diff must be a patch that turns the first text into the second
// exactly, every removed or unchanged line being the first text's own, hunk
// counts and line numbers included; with them it must still be bounded by the
// texts' size. Equal texts give no diff.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "util/line_diff.h"

namespace {

struct Line {
  std::string_view text;  // without its line break
  bool broken = true;     // ends with "\n"
};

std::vector<Line> linesOf(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(start), false});
      break;
    }
    lines.push_back({text.substr(start, end - start), true});
    start = end + 1;
  }
  return lines;
}

// Reads a decimal number at `at`, moving past it.
std::size_t number(std::string_view text, std::size_t& at) {
  FUZZ_CHECK(at < text.size() && text[at] >= '0' && text[at] <= '9', "a hunk header without its number");
  std::size_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') value = value * 10 + std::size_t(text[at++] - '0');
  return value;
}

void expect(std::string_view text, std::size_t& at, std::string_view what) {
  FUZZ_CHECK(text.substr(at, what.size()) == what, "a hunk header out of form");
  at += what.size();
}

struct Range {
  std::size_t start, count;
};

// "-3,2" or "+4": the count is 1 when left out, and the start is the line before when the count is 0.
Range range(std::string_view header, std::size_t& at, char sign) {
  expect(header, at, std::string_view(&sign, 1));
  Range r{number(header, at), 1};
  if (at < header.size() && header[at] == ',') {
    ++at;
    r.count = number(header, at);
  }
  FUZZ_CHECK(r.count == 0 || r.start > 0, "a hunk starts at line 0");
  if (r.count > 0) --r.start;
  return r;
}

// The first text with the patch applied; every check of its form on the way.
std::string applied(const std::string& diff, std::string_view before, std::string_view labelBefore,
                    std::string_view labelAfter) {
  FUZZ_CHECK(diff.ends_with('\n'), "the diff's last line is open");
  std::vector<std::string_view> rows;
  for (std::size_t start = 0; start < diff.size();) {
    const std::size_t end = diff.find('\n', start);
    rows.push_back(std::string_view(diff).substr(start, end - start));
    start = end + 1;
  }
  FUZZ_CHECK(rows.size() >= 3, "a diff without a hunk");
  FUZZ_CHECK(rows[0] == "--- " + std::string(labelBefore), "the first header is not the first label");
  FUZZ_CHECK(rows[1] == "+++ " + std::string(labelAfter), "the second header is not the second label");

  const std::vector<Line> a = linesOf(before);
  std::string out;
  std::size_t aAt = 0, bAt = 0, row = 2;
  const auto keep = [&](std::string_view text, bool broken) {
    out.append(text);
    if (broken) out += '\n';
    ++bAt;
  };
  while (row < rows.size()) {
    const std::string_view header = rows[row++];
    std::size_t at = 0;
    expect(header, at, "@@ ");
    const Range from = range(header, at, '-');
    expect(header, at, " ");
    const Range to = range(header, at, '+');
    expect(header, at, " @@");
    FUZZ_CHECK(at == header.size(), "a hunk header goes on");
    FUZZ_CHECK(from.start >= aAt && from.start <= a.size(), "a hunk starts before the last ended, or past the text");
    while (aAt < from.start) {
      keep(a[aAt].text, a[aAt].broken);
      ++aAt;
    }
    FUZZ_CHECK(to.start == bAt, "a hunk's new start is not where the new text stands");
    std::size_t removedOrKept = 0, addedOrKept = 0;
    bool changed = false;
    while (row < rows.size() && !rows[row].starts_with("@@")) {
      const std::string_view line = rows[row++];
      FUZZ_CHECK(!line.empty(), "a hunk line without its sign");
      const bool open = row < rows.size() && rows[row] == "\\ No newline at end of file";
      if (open) ++row;
      const char sign = line.front();
      const std::string_view text = line.substr(1);
      FUZZ_CHECK(sign == ' ' || sign == '-' || sign == '+', "a hunk line of no kind");
      if (sign != '+') {
        FUZZ_CHECK(aAt < a.size() && a[aAt].text == text && a[aAt].broken == !open,
                   "a removed or unchanged line is not the old text's");
        ++aAt;
        ++removedOrKept;
      }
      if (sign != '-') {
        keep(text, !open);
        ++addedOrKept;
      }
      changed |= sign != ' ';
    }
    FUZZ_CHECK(changed, "a hunk changes nothing");
    FUZZ_CHECK(removedOrKept == from.count && addedOrKept == to.count, "a hunk's counts are not its lines'");
  }
  for (; aAt < a.size(); ++aAt) keep(a[aAt].text, a[aAt].broken);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const feedsmith::DiffStyle style{std::size_t(data[0] & 7), (data[0] & 8) != 0};
  const std::string_view rest = feedsmith::fuzz::asText(data + 1, size - 1);
  const std::size_t split = rest.find('\0');
  const std::string_view before = rest.substr(0, split);
  const std::string_view after = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  const feedsmith::DiffLabels labels{"a/source.json", "b/source.json"};

  const std::string diff = feedsmith::unifiedDiff(before, after, labels, style);
  FUZZ_CHECK(diff.empty() == (before == after), "a diff of equal texts, or none of different ones");
  if (diff.empty()) return 0;
  // Each line of either text is shown at most once, with its sign, colours, a hunk header and a "\ No newline".
  const std::size_t lines = linesOf(before).size() + linesOf(after).size();
  FUZZ_CHECK(diff.size() <= 128 + before.size() + after.size() + 96 * (lines + 1), "the diff outgrows its texts");
  if (!style.colour) FUZZ_CHECK(applied(diff, before, labels.before, labels.after) == after, "the patch is wrong");
  return 0;
}
