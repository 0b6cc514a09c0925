// The derived source identifiers; see source_identifier.h.
#include "source/source_identifier.h"

#include <cstddef>

namespace feedsmith {
namespace {

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// `text` in lower case with each run of anything but letters and digits as one
// `joiner`, none at either end.
std::string reduced(std::string_view text, char joiner) {
  std::string out;
  bool pending = false;
  for (char c : text) {
    if (!isLetterOrDigit(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out.push_back(joiner);
    pending = false;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

}  // namespace

std::string identifierFromBundle(std::string_view bundleIdentifier) {
  // Each label reduced on its own, so that the dots stay where the bundle has them.
  std::string labels;
  std::size_t start = 0;
  while (start <= bundleIdentifier.size()) {
    std::size_t end = bundleIdentifier.find('.', start);
    if (end == std::string_view::npos) end = bundleIdentifier.size();
    std::string label = reduced(bundleIdentifier.substr(start, end - start), '-');
    if (!label.empty()) labels += (labels.empty() ? "" : ".") + label;
    start = end + 1;
  }
  return labels.empty() ? std::string() : labels + ".source";
}

std::string identifierFromName(std::string_view sourceName) {
  std::string label = reduced(sourceName, '-');
  return "com.example." + (label.empty() ? std::string("source") : label);
}

}  // namespace feedsmith
