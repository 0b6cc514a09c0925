// Edit distances; see edit_distance.h.
//
// The table is kept as three rows (the one being filled and the two before
// it, which a swap looks back to), so a long bundle identifier costs little.
#include "util/edit_distance.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace feedsmith {
namespace {

// Changes only the bytes A to Z, whatever the locale, so the length and any UTF-8 bytes stay as
// they were.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Cell j of the row for i holds the distance between the first i bytes of `a` and the first j of
// `b`; row 0 is j insertions.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> beforeLast(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replaced = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replaced});
      // Two crossed neighbours cost one edit on top of the cell two rows and two columns back:
      // "ab" to "ba" gives 0 + 1 instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], beforeLast[j - 2] + 1);
    }
    // Rotates the buffers: the finished row becomes `last`, and the oldest becomes `row`, to be
    // overwritten in full. The result is therefore read from `last`, which also holds when `a` is
    // empty.
    std::swap(beforeLast, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::optional<std::string> nearestName(std::string_view word, const std::vector<std::string>& candidates) {
  if (std::find(candidates.begin(), candidates.end(), word) != candidates.end()) return std::nullopt;
  const std::string foldedWord = folded(word);
  // 5 bytes allow 1 edit, 6 allow 2, 9 or more allow 3.
  const std::size_t limit = std::clamp<std::size_t>(word.size() / 3, 1, 3);
  const std::string* best = nullptr;
  std::tuple<std::size_t, std::size_t> bestDistance{std::numeric_limits<std::size_t>::max(), 0};
  for (const std::string& candidate : candidates) {
    const std::size_t caseless = editDistance(foldedWord, folded(candidate));
    // The second test governs very short words: one edit in 2 bytes is refused (2 >= 2), one in 3
    // passes. An empty word matches nothing, since 0 >= 0.
    if (caseless > limit || 2 * caseless >= word.size()) continue;
    const std::tuple<std::size_t, std::size_t> distance{caseless, editDistance(word, candidate)};
    // Tuples compare the caseless distance first, then the exact one; the strict comparison keeps
    // the earlier candidate on a tie.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &candidate;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace feedsmith
