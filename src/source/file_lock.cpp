// Locking the source file; see file_lock.h.
//
// The wait is first a second of short retries, so that the common brief overlap
// of two runs passes unannounced, then one blocking flock, or, with a timeout,
// retries until it runs out (flock itself has no timeout, and an alarm signal
// would reach whichever thread it likes). An interrupt during the wait is taken
// by the interrupt watcher, which ends the process; the lock goes with it.
#include "source/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <string>
#include <thread>
#include <utility>

#include "util/errors.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuietWait = std::chrono::seconds(1);
constexpr auto kRetryInterval = std::chrono::milliseconds(10);
// Once announced, a timed wait retries less often: the holder is a whole run, not a brief overlap.
constexpr auto kTimedRetryInterval = std::chrono::milliseconds(50);

enum class Locked { yes, unsupported, timedOut };

// `unsupported` where the file system cannot lock (some network file systems); the run then goes on unlocked.
Locked lockExclusively(int fd, const std::optional<Clock::time_point>& deadline,
                       const std::function<void()>& announce) {
  const auto quietUntil = Clock::now() + kQuietWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Locked::unsupported;
    const auto now = Clock::now();
    if (deadline && now >= *deadline) return Locked::timedOut;
    if (now < quietUntil) {
      std::this_thread::sleep_for(kRetryInterval);
      continue;
    }
    announce();
    if (!deadline) {
      while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return Locked::unsupported;
      return Locked::yes;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(kTimedRetryInterval, *deadline - now));
  }
  return Locked::yes;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// "30 seconds", "1 second", "2.5 seconds".
std::string secondsText(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + (ms == 1000 ? " second" : " seconds");
}

}  // namespace

std::string holderText(const std::optional<LockHolder>& holder) {
  if (!holder) return "another feedsmith run";
  std::string process = "process " + std::to_string(holder->pid);
  if (holder->name.empty()) return process;
  return visibleText(holder->name) + " (" + process + ")";
}

SourceLock lockSourceFile(const std::filesystem::path& path, bool mustExist, const LockWait& wait) {
  std::optional<Clock::time_point> deadline;
  if (wait.timeout) deadline = Clock::now() + *wait.timeout;
  bool announced = false;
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
    auto announceOnce = [&] {
      if (!announced && wait.announce) wait.announce(lockHolderOf(file.get()));
      announced = true;
    };
    switch (lockExclusively(file.get(), deadline, announceOnce)) {
      case Locked::unsupported: return SourceLock{std::move(file)};
      case Locked::timedOut:
        throw FileError("Gave up after " + secondsText(*wait.timeout) + " waiting for " +
                        holderText(lockHolderOf(file.get())) + " to finish with \"" + path.string() + "\".");
      case Locked::yes: break;
    }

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
