// Helpers shared by the import tests: a private TMPDIR for what an import leaves behind, and the diagnostic log.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/digest.h"
#include "fixtures/test_dir.h"

namespace feedsmith::testing {

// Points TMPDIR at a folder of the test for the object's life, so a test can see what the import leaves there.
class PrivateTemporaryFolder {
 public:
  explicit PrivateTemporaryFolder(const TestDir& dir) : path_(dir / "tmp") {
    std::filesystem::create_directory(path_);
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~PrivateTemporaryFolder() {
    if (previous_) ::setenv("TMPDIR", previous_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  const std::filesystem::path& path() const { return path_; }
  bool empty() const { return std::filesystem::is_empty(path_); }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

// Routes the diagnostic log into a file of the test.
class CapturedLog {
 public:
  explicit CapturedLog(const TestDir& dir) : path_(dir / "log.txt") { ::setenv("FEEDSMITH_LOG", path_.c_str(), 1); }
  ~CapturedLog() { ::unsetenv("FEEDSMITH_LOG"); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(path_)) return out;
    std::istringstream in(readFile(path_));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace feedsmith::testing
