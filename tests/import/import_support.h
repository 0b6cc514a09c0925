// Helpers shared by the import tests: a private TMPDIR for what an import leaves behind.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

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



}  // namespace feedsmith::testing
