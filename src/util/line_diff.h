// A unified diff of two texts, line by line, as `diff -u` writes it.
//
// Dry runs show what a run would change in a source; a source can be large
// and a change small, so the comparison is Myers' O(ND) algorithm in its
// linear-space form (the middle snake), with the common start and end of the
// texts set aside first: time grows with the size times the number of changed
// lines, memory with the size only. The output is an ordinary patch (`patch`
// and `git apply` take it), with "\ No newline at end of file" where a text
// does not end with a line break.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feedsmith {

struct DiffLabels {
  std::string before = "/dev/null";  // the "---" line: "/dev/null" for a file that did not exist
  std::string after;                 // the "+++" line
};

struct DiffStyle {
  std::size_t context = 3;  // unchanged lines around each change
  bool colour = false;      // ANSI colours, for a terminal: headers bold, hunks cyan, removals red, additions green
};

// Empty when the texts are equal; otherwise the two header lines and every hunk, each line ending in "\n".
std::string unifiedDiff(std::string_view before, std::string_view after, const DiffLabels& labels,
                        const DiffStyle& style = {});

}  // namespace feedsmith
