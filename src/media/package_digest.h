// The .ipa's size and SHA-256 digest.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "util/byte_reader.h"
#include "util/outcome.h"
#include "util/progress_line.h"

namespace feedsmith {

// Starts libcrypto for a run that uses it, before anything else does: without the cleanup it would
// otherwise run at exit, freeing what the exit frees anyway (0.7 million instructions at the end of a
// small import). Once something else has started it, this changes nothing.
void startLibcryptoForRun();

// The size from the file's metadata; the file is not read.
Outcome<std::int64_t> measurePackageSize(const std::filesystem::path& path);
// 64 lower-case hexadecimal digits, hashed in chunks with constant memory.
// When `cancelled` becomes true the work stops early with a failure. With a
// progress line, the bytes read so far are shown on it.
Outcome<std::string> computePackageDigest(const std::filesystem::path& path,
                                          const std::atomic<bool>* cancelled = nullptr,
                                          ProgressLine* progress = nullptr);

// A SHA-256 computation fed piece by piece, for bytes that are hashed as they
// arrive (a downloaded package) rather than read back from a file.
class Sha256Stream {
 public:
  Sha256Stream();  // throws Error when no computation can be started
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(Bytes piece);
  // 64 lower-case hexadecimal digits; call once.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace feedsmith
