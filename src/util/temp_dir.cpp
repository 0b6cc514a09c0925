// Temporary directories and interrupt cleanup; see temp_dir.h.
#include "util/temp_dir.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "util/errors.h"

namespace feedsmith {

namespace {

std::mutex registryMutex;
std::vector<std::filesystem::path>& registry() {
  static std::vector<std::filesystem::path> paths;
  return paths;
}

// Runs on its own thread with the watched signals blocked everywhere else, so the
// cleanup happens in ordinary code rather than in a signal handler.
void watchSignals(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const auto& path : registry()) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    registry().clear();
  }
  // End the process by the signal itself, so the parent sees how it ended.
  ::signal(signal, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  ::raise(signal);
  ::kill(::getpid(), signal);
  _exit(128 + signal);
}

std::filesystem::path systemTemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

bool sameFileSystem(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::filesystem::path makeDirectory(const std::filesystem::path& parent, const char* prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw FileError("Could not create a temporary folder in \"" + parent.string() + "\": " + std::strerror(errno));
  }
  return pattern;  // mkdtemp makes it with mode 0700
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
    std::thread(watchSignals, signals).detach();
  });
}

int createRegisteredFile(std::string& pattern) {
  std::lock_guard<std::mutex> lock(registryMutex);
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) registry().push_back(pattern);
  return fd;
}

void unregisterInterruptCleanup(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto& paths = registry();
  std::erase(paths, path);
}

int openUnnamedTemporaryFile() {
  // Placed like the temporary folders: on the working directory's file system, so
  // that large downloads do not fill a small /tmp; the other place if that fails.
  std::vector<std::filesystem::path> places = {systemTemporaryDirectory()};
  std::error_code ec;
  if (std::filesystem::path cwd = std::filesystem::current_path(ec); !ec) {
    if (sameFileSystem(places.front(), cwd)) places.push_back(cwd);
    else places.insert(places.begin(), cwd);
  }
  int error = ENOENT;
  for (const auto& place : places) {
    int fd = ::open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file system without unnamed files: make a named one and unlink it at
    // once, under the lock, so an interruption cannot fall in between.
    std::lock_guard<std::mutex> lock(registryMutex);
    std::string pattern = (place / ".feedsmith-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(pattern.c_str());
      return fd;
    }
    error = errno;
  }
  throw FileError("Could not create a temporary file in \"" + places.front().string() + "\": " +
                  std::strerror(error));
}

TemporaryDirectory::TemporaryDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) throw FileError("Could not read the working directory: " + ec.message());
  std::filesystem::path system = systemTemporaryDirectory();
  // Registering and creating under the lock means an interruption can never
  // fall between the folder appearing and its being known to the watcher.
  std::lock_guard<std::mutex> lock(registryMutex);
  path_ = sameFileSystem(system, cwd) ? makeDirectory(system, "feedsmith-") : makeDirectory(cwd, ".feedsmith-");
  registry().push_back(path_);
}

TemporaryDirectory::~TemporaryDirectory() { remove(); }

void TemporaryDirectory::remove() {
  if (removed_) return;
  removed_ = true;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  unregisterInterruptCleanup(path_);
}

}  // namespace feedsmith
