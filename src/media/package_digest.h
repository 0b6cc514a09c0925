// The .ipa's size and SHA-256 digest.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "util/outcome.h"

namespace feedsmith {

// The size from the file's metadata; the file is not read.
Outcome<std::int64_t> measurePackageSize(const std::filesystem::path& path);
// 64 lower-case hexadecimal digits, hashed in chunks with constant memory.
// When `cancelled` becomes true the work stops early with a failure.
Outcome<std::string> computePackageDigest(const std::filesystem::path& path,
                                           const std::atomic<bool>* cancelled = nullptr);

}  // namespace feedsmith
