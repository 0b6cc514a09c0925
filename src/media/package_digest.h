// The .ipa's size and SHA-256 digest.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace feedsmith {

// Either the value or the description of why it could not be had.
template <typename T>
struct Measured {
  std::variant<T, std::string> result;
  bool ok() const { return result.index() == 0; }
  const T& value() const { return std::get<0>(result); }
  const std::string& failure() const { return std::get<1>(result); }
};

// The size from the file's metadata; the file is not read.
Measured<std::int64_t> measurePackageSize(const std::filesystem::path& path);
// 64 lower-case hexadecimal digits, hashed in chunks with constant memory.
// When `cancelled` becomes true the work stops early with a failure.
Measured<std::string> computePackageDigest(const std::filesystem::path& path,
                                           const std::atomic<bool>* cancelled = nullptr);

}  // namespace feedsmith
