// Writing the kept ranges of an unpacked file; see sparse_file.h.
#include "bundle/sparse_file.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "util/errors.h"

namespace feedsmith {
namespace {

// Reads errno, so call it straight after the failing system call.
[[noreturn]] void throwWriteFailure() {
  throw FileError(std::string("Could not write an unpacked file: ") + std::strerror(errno) + ".");
}

}  // namespace

void writeSparseFile(int fd, std::uint64_t size, const KeptRanges& ranges) {
  // Setting the length first makes gaps and the tail read as zeros; bytes already in the file
  // would stay.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) throwWriteFailure();
  for (const auto& [at, bytes] : ranges) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A short write resumes where it stopped: 4 of 10 bytes written at 100 leaves 6 for 104.
      const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throwWriteFailure();
      done += static_cast<std::size_t>(n);
    }
  }
}

void startOver(int fd) {
  // Truncating leaves the file position alone, hence the seek.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) throwWriteFailure();
}

}  // namespace feedsmith
