// Small helpers for the tests that run the built feedsmith.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/console.h"
#include "fixtures/run_binary.h"
#include "fixtures/test_dir.h"

namespace feedsmith::testing {

// The names in `dir`, sorted, so a test can see that nothing was created.
inline std::vector<std::string> entriesOf(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// How a path appears in a console line.
inline std::string shown(const std::filesystem::path& path) { return console::renderPath(path); }

// The first line of `text`, without its line break.
inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// `text` with every run of white space turned into one space, for finding wrapped help texts.
inline std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool space = c == ' ' || c == '\n';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out.push_back(space ? ' ' : c);
  }
  return out;
}

}  // namespace feedsmith::testing
