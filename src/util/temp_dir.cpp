// Temporary directories and interrupt cleanup; see temp_dir.h.
//
// The interrupt path has to hold against a main thread that keeps working:
// the watcher takes the registry lock and keeps it until the process ends, so
// nothing new can be registered once the sweep has begun (a registering
// thread simply waits for the end); it removes each registered path again and
// again until it is gone, because the main thread may still be creating files
// inside a folder while it is removed; and only then does it end the process
// by the signal. A main thread that fails because its folder vanished waits
// in waitIfInterrupted() instead of reporting that failure.
#include "util/temp_dir.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "util/errors.h"
#include "util/progress_line.h"
#include "util/thread_start.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

namespace fs = std::filesystem;

std::mutex registryMutex;
// Never destroyed: the watcher may still read it while the main thread runs exit().
std::vector<fs::path>& registry() {
  static auto* paths = new std::vector<fs::path>;
  return *paths;
}

// Passes over one path before the sweep gives up on it (a folder it may not remove, say).
constexpr int kMaxSweepPasses = 1000;

void removeUntilGone(const fs::path& path) {
  for (int pass = 0; pass < kMaxSweepPasses; ++pass) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return;
    std::this_thread::yield();
  }
}

// Runs on its own thread with the watched signals blocked everywhere else, so the
// cleanup happens in ordinary code rather than in a signal handler.
[[noreturn]] void watchSignals(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  // Held until the process ends: whoever registers from now on waits for that.
  registryMutex.lock();
  for (const auto& path : registry()) removeUntilGone(path);
  eraseProgressLineForInterrupt();
  // End the process by the signal itself, so the parent sees how it ended.
  ::signal(signal, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  ::raise(signal);
  ::kill(::getpid(), signal);
  _exit(128 + signal);
}

bool sameFileSystem(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A folder to make temporary things in, and the name prefix they get there.
struct Place {
  fs::path folder;
  const char* prefix;
};

// Best first: the working directory's file system, so that a large package
// does not fill a small /tmp (TMPDIR itself when it is on that file system, or
// else a hidden folder in the working directory); then TMPDIR; then /tmp.
std::vector<Place> temporaryPlaces() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::vector<fs::path> system;
  if (tmpdir != nullptr && *tmpdir != '\0') system.emplace_back(tmpdir);
  system.emplace_back("/tmp");

  std::vector<Place> places;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) {
    if (sameFileSystem(system.front(), cwd)) places.push_back({system.front(), "feedsmith-"});
    else places.push_back({cwd, ".feedsmith-"});
  }
  for (const fs::path& folder : system) {
    bool known = false;
    for (const Place& place : places) known = known || sameFolder(place.folder, folder);
    if (!known) places.push_back({folder, "feedsmith-"});
  }
  return places;
}

// Why nothing could be made in `folder`, as a sentence.
std::string placeFailure(const fs::path& folder, int error) {
  if (error == EACCES || error == EPERM || error == EROFS)
    return "The folder " + quotedText(folder.string()) + " is not writable.";
  return "The folder " + quotedText(folder.string()) + " cannot be used: " + std::strerror(error) + ".";
}

[[noreturn]] void throwNoPlace(const char* what, const std::vector<std::string>& reasons) {
  std::string message = std::string("Could not create a temporary ") + what + ".";
  for (const std::string& reason : reasons) message += " " + reason;
  throw FileError(message);
}

}  // namespace

void installInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigset_t signals;
    sigemptyset(&signals);
    // A signal the parent set to be ignored (a background job's SIGINT, say)
    // stays ignored: taking it here would let it end the run.
    bool watched = false;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      sigaddset(&signals, signal);
      watched = true;
    }
    if (!watched) return;
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
      startThread([signals] { watchSignals(signals); }).detach();
    } catch (const ThreadStartError&) {
      // No watcher, so no blocked signals: an interrupt still ends the run.
      pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
      throw;
    }
  });
}

void waitIfInterrupted() {
  // The watcher holds the lock from the start of its sweep until the process
  // ends, so taking it either succeeds (no interrupt under way) or never does.
  std::lock_guard<std::mutex> lock(registryMutex);
}

int createRegisteredFile(std::string& pattern) {
  std::lock_guard<std::mutex> lock(registryMutex);
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) registry().push_back(pattern);
  return fd;
}

void unregisterInterruptCleanup(const fs::path& path) {
  std::lock_guard<std::mutex> lock(registryMutex);
  std::erase(registry(), path);
}

int openUnnamedTemporaryFile() {
  std::vector<std::string> reasons;
  for (const Place& place : temporaryPlaces()) {
    int fd = ::open(place.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without unnamed files: make a named one and unlink it at
    // once, under the lock, so an interruption cannot fall in between.
    std::lock_guard<std::mutex> lock(registryMutex);
    std::string pattern = (place.folder / (std::string(place.prefix) + "XXXXXX")).string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(pattern.c_str());
      return fd;
    }
    reasons.push_back(placeFailure(place.folder, errno));
  }
  throwNoPlace("file", reasons);
}

TemporaryDirectory::TemporaryDirectory() {
  std::vector<std::string> reasons;
  for (const Place& place : temporaryPlaces()) {
    std::string pattern = (place.folder / (std::string(place.prefix) + "XXXXXX")).string();
    // Creating and registering under the lock means an interruption can never
    // fall between the folder appearing and its being known to the watcher.
    std::lock_guard<std::mutex> lock(registryMutex);
    if (::mkdtemp(pattern.data()) != nullptr) {  // mode 0700
      path_ = pattern;
      registry().push_back(path_);
      return;
    }
    reasons.push_back(placeFailure(place.folder, errno));
  }
  throwNoPlace("folder", reasons);
}

TemporaryDirectory::~TemporaryDirectory() { remove(); }

void TemporaryDirectory::remove() {
  if (removed_) return;
  removed_ = true;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  unregisterInterruptCleanup(path_);
}

}  // namespace feedsmith
