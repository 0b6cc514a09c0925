// The table of checks; see checks.h.
#include "verify/checks.h"

#include <utility>

namespace feedsmith {

// Copies the row's message one character at a time, putting the next part wherever a "{}" stands,
// and joins it with the row's severity and code.
Finding finding(Check check, std::string pointer, std::optional<std::string> bundleIdentifier,
                std::initializer_list<std::string_view> parts, std::optional<std::string> expected,
                std::optional<std::string> found) {
  const CheckRow& row = rowOf(check);
  std::string message;
  const std::string_view* part = parts.begin();
  for (std::size_t i = 0; i < row.message.size(); ++i) {
    // Parts go in unscanned, so a "{}" inside one stays literal; once they run out, further marks
    // are copied as they are.
    if (row.message.compare(i, 2, "{}") == 0 && part != parts.end()) {
      message += *part++;
      ++i;
    } else {
      message.push_back(row.message[i]);
    }
  }
  return Finding{row.severity,
                 std::move(pointer),
                 std::move(bundleIdentifier),
                 std::move(message),
                 std::move(expected),
                 std::move(found),
                 row.code};
}

}  // namespace feedsmith
