// What the fuzz targets share: the libFuzzer entry point's signature, a check
// that stops the run when a reader breaks a promise, a UTF-8 test and a scratch folder.
//
// A target passes the input to one reader, swallows the errors that reader is
// documented to throw and nothing else, so any other exception, a sanitizer
// report or a failed FUZZ_CHECK is a finding. The same sources build both as
// libFuzzer executables and, with replay_driver.cpp, as ordinary programs.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace feedsmith::fuzz {

[[noreturn]] inline void fail(const char* condition, const char* why, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s (%s)\n", file, line, why, condition);
  std::abort();
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF):
// anything else makes the JSON writer throw when it reaches a source.
inline bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || static_cast<std::size_t>(end - p) < length) return false;
    char32_t scalar = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      scalar = (scalar << 6) | (p[i] & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (scalar < kSmallest[length] || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
    p += length;
  }
  return true;
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> asBytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }

// A new folder in the temporary folder for targets that write files, removed with everything in it at exit.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace feedsmith::fuzz

#define FUZZ_CHECK(condition, why) \
  ((condition) ? static_cast<void>(0) : ::feedsmith::fuzz::fail(#condition, why, __FILE__, __LINE__))
