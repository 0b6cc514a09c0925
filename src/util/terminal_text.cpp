// Measuring and cutting text in terminal columns; see terminal_text.h.
#include "util/terminal_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "util/visible_text.h"

namespace feedsmith {
namespace {

// One user-perceived character as shown, or one escape.
struct Cluster {
  std::string shown;
  std::size_t columns = 0;
};

constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr std::string_view kEllipsis = "\u2026";  // one column

std::vector<Cluster> clustersOf(std::string_view text) {
  std::vector<Cluster> clusters;
  std::optional<char32_t> previous;
  utf8proc_int32_t state = 0;
  for (VisiblePiece& piece : visiblePieces(text)) {
    const std::optional<char32_t> character = piece.character;
    bool joins = false;
    if (previous && character)
      joins = !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(*previous),
                                                static_cast<utf8proc_int32_t>(*character), &state);
    else state = 0;  // an escape stands alone
    if (!joins || clusters.empty()) clusters.emplace_back();
    Cluster& cluster = clusters.back();
    if (character) {
      cluster.columns +=
          static_cast<std::size_t>(std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(*character))));
      // A symbol asked to be drawn as an emoji takes two columns on the terminals that honour it:
      // counting two is the side on which a line never wraps.
      if (*character == kEmojiPresentation) cluster.columns = std::max<std::size_t>(cluster.columns, 2);
    } else {
      cluster.columns += piece.shown.size();  // an escape is ASCII
    }
    cluster.shown += piece.shown;
    previous = character;
  }
  return clusters;
}

}  // namespace

std::size_t terminalColumns(std::string_view text) {
  std::size_t columns = 0;
  for (const Cluster& cluster : clustersOf(text)) columns += cluster.columns;
  return columns;
}

std::string startWithin(std::string_view text, std::size_t columns) {
  std::string out;
  std::size_t used = 0;
  for (const Cluster& cluster : clustersOf(text)) {
    if (used + cluster.columns > columns) break;
    used += cluster.columns;
    out += cluster.shown;
  }
  return out;
}

std::string shortenedWithin(std::string_view text, std::size_t columns) {
  const std::vector<Cluster> clusters = clustersOf(text);
  std::size_t total = 0;
  for (const Cluster& cluster : clusters) total += cluster.columns;
  std::string out;
  if (total <= columns) {
    for (const Cluster& cluster : clusters) out += cluster.shown;
    return out;
  }
  if (columns == 0) return out;
  // The start gets the odd column; what a wide character leaves unused at the start goes to the end.
  const std::size_t room = columns - 1;
  std::size_t head = 0, headColumns = 0;
  while (head < clusters.size() && headColumns + clusters[head].columns <= (room + 1) / 2)
    headColumns += clusters[head++].columns;
  std::size_t tail = clusters.size(), tailColumns = 0;
  while (tail > head && tailColumns + clusters[tail - 1].columns <= room - headColumns)
    tailColumns += clusters[--tail].columns;
  for (std::size_t i = 0; i < head; ++i) out += clusters[i].shown;
  out += kEllipsis;
  for (std::size_t i = tail; i < clusters.size(); ++i) out += clusters[i].shown;
  return out;
}

}  // namespace feedsmith
