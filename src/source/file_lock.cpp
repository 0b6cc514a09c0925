// Locking the source file; see file_lock.h.
//
// The wait is first a second of short retries, so that the common brief overlap
// of two runs passes unannounced, then one blocking flock. An interrupt during
// the wait is taken by the interrupt watcher, which ends the process; the lock
// goes with it.
#include "source/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <compare>
#include <string>
#include <thread>
#include <utility>

#include "util/errors.h"

namespace feedsmith {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuietWait = std::chrono::seconds(1);
constexpr auto kRetryInterval = std::chrono::milliseconds(10);

// False when the file system cannot lock (some network file systems); the run then goes on unlocked.
bool lockExclusively(int fd, const std::function<void()>& announceWait) {
  const auto quietUntil = Clock::now() + kQuietWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return false;
    if (Clock::now() >= quietUntil) {
      if (announceWait) announceWait();
      while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
      return true;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

SourceLock lockSourceFile(const std::filesystem::path& path, bool mustExist,
                          const std::function<void()>& announceWait) {
  bool announced = false;
  auto announceOnce = [&] {
    if (!announced && announceWait) announceWait();
    announced = true;
  };
  while (true) {
    // O_NONBLOCK so that a FIFO at the path cannot hang the run before it is refused.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
      if (!mustExist) return {};
      throwReadError(path, errno);
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) throwReadError(path, errno);
    if (!S_ISREG(opened.st_mode)) {
      if (!mustExist) return {};
      if (S_ISDIR(opened.st_mode)) throwReadError(path, EISDIR);
      throw FileError("Could not read \"" + path.string() + "\": it is not a regular file.");
    }
    if (!lockExclusively(file.get(), announceOnce)) return SourceLock{std::move(file)};

    // While this run waited, another may have renamed its replacement over the path.
    struct stat current {};
    if (::stat(path.c_str(), &current) == 0) {
      if (sameFile(current, opened)) return SourceLock{std::move(file)};
    } else if (errno != ENOENT) {
      throwReadError(path, errno);
    } else if (!mustExist) {
      return {};  // removed meanwhile: the new source is written afresh
    }
    // The lock on the old file goes with its descriptor; the file now at the path is locked next (or,
    // when there is none, reopening it reports that).
  }
}

}  // namespace feedsmith
