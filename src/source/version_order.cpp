// Version order; see version_order.h.
#include "source/version_order.h"

#include <cstddef>
#include <optional>

namespace feedsmith {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '.' || c == '-' || c == '_' || c == ' '; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Run {
  bool digits = false;
  std::string_view text;  // for digits, without leading zeros
};

// Reads runs of `text` one at a time; nothing once only separators remain.
class Runs {
 public:
  explicit Runs(std::string_view text) : text_(text) {
    // Only one leading letter goes: "v1.2" reads as "1.2". Left in, it would be a letter run and
    // rank below the digits it meets.
    if (!text_.empty() && (text_[0] == 'v' || text_[0] == 'V')) text_.remove_prefix(1);
  }

  std::optional<Run> next() {
    while (at_ < text_.size() && isSeparator(text_[at_])) ++at_;
    if (at_ == text_.size()) return std::nullopt;
    // The first character decides the kind, and the run ends at a separator or where the kind
    // changes: "1.0rc2" gives 1, 0, rc, 2. Whatever is neither digit nor separator counts as
    // letters.
    const bool digits = isDigit(text_[at_]);
    std::size_t begin = at_;
    while (at_ < text_.size() && !isSeparator(text_[at_]) && isDigit(text_[at_]) == digits) ++at_;
    std::string_view run = text_.substr(begin, at_ - begin);
    // "007" becomes "7", but "000" keeps its last "0", which isZero relies on.
    if (digits) {
      while (run.size() > 1 && run[0] == '0') run.remove_prefix(1);
    }
    return Run{digits, run};
  }

  // Looks at the whole text whatever `at_` is, and consumes no run.
  bool hasDigit() const {
    for (char c : text_)
      if (isDigit(c)) return true;
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Digit runs without leading zeros: the longer is the larger, else the text decides.
std::strong_ordering compareNumbers(std::string_view a, std::string_view b) {
  // Nothing is converted to an integer, so no run is too long: "10" beats "9" by length, "19"
  // beats "12" by text.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compareLetters(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return static_cast<unsigned char>(lower(a[i])) <=> static_cast<unsigned char>(lower(b[i]));
  // A shorter run that begins the other comes first: "b" before "Beta".
  return a.size() <=> b.size();
}

bool isZero(std::string_view digits) { return digits == "0"; }

}  // namespace

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
  Runs left(a), right(b);
  const bool leftDigit = left.hasDigit(), rightDigit = right.hasDigit();
  // A text without digits, the empty one included, ranks below any with one: "beta" is older than
  // "0.1".
  if (leftDigit != rightDigit) return leftDigit ? std::strong_ordering::greater : std::strong_ordering::less;
  for (;;) {
    // An exhausted side keeps returning nothing, so the loop can walk through the rest of the
    // other.
    std::optional<Run> x = left.next(), y = right.next();
    if (!x && !y) return std::strong_ordering::equal;
    // One has ended: a number beyond it counts against 0, letters make the other the later.
    if (!x || !y) {
      const Run& more = x ? *x : *y;
      // Against "1.2", "1.2.0" is level so far and the loop goes on, "1.2.1" is greater and
      // "1.2-beta" is less.
      const std::strong_ordering longerIs =
          more.digits ? (isZero(more.text) ? std::strong_ordering::equal : std::strong_ordering::greater)
                      : std::strong_ordering::less;
      // `longerIs` ranks the longer text, so it is reversed when that is `b`.
      if (longerIs != std::strong_ordering::equal)
        return x ? longerIs : (longerIs == std::strong_ordering::less ? std::strong_ordering::greater
                                                                       : std::strong_ordering::less);
      continue;
    }
    if (x->digits && y->digits) {
      if (auto order = compareNumbers(x->text, y->text); order != 0) return order;
    } else if (!x->digits && !y->digits) {
      if (auto order = compareLetters(x->text, y->text); order != 0) return order;
    } else {
      return x->digits ? std::strong_ordering::greater : std::strong_ordering::less;
    }
  }
}

}  // namespace feedsmith
