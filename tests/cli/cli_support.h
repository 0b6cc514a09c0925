// Small helpers for the tests that run the built feedsmith.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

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

// How a path of plain characters appears in a console line: unchanged. The
// tests of other characters write their encoded form out.
inline std::string shown(const std::filesystem::path& path) {
  const std::string text = path.string();
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/"),
            std::string::npos)
      << "this test needs a temporary folder with a plain path, not " << text;
  return text;
}

// The written document as a tree whose comparisons see the order of members too;
// the layout itself is checked once, by the tests that compare whole texts.
inline nlohmann::ordered_json parsedFile(const std::filesystem::path& path) {
  return nlohmann::ordered_json::parse(readFile(path));
}

// The first line of `text`, without its line break.
inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The last line of `text`, without its line break.
inline std::string lastLine(const std::string& text) {
  std::string body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  return body.substr(body.rfind('\n') + 1);
}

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
