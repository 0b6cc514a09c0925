// Findings; see finding.h.
#include "verify/finding.h"

#include <algorithm>

namespace feedsmith {

// Escaping works character by character, so the "~" that an escaped "/" brings in is not escaped
// again: "a/b~c" under "/apps" becomes "/apps/a~1b~0c".
std::string childPointer(std::string_view pointer, std::string_view token) {
  std::string out(pointer);
  out.reserve(out.size() + token.size() + 1);
  out.push_back('/');
  for (char c : token) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out.push_back(c);
  }
  return out;
}

// The digits of an index never need escaping.
std::string childPointer(std::string_view pointer, std::size_t index) {
  return std::string(pointer) + "/" + std::to_string(index);
}

std::size_t countOf(const std::vector<Finding>& findings, Severity severity) {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.severity == severity; }));
}

}  // namespace feedsmith
