// Rewriting a source under stress: the process killed at random moments, and
// a write that fails because the file-size limit is reached.
//
// Most of a rewrite is reading and rendering JSON; the writer's own work is the
// last few percent. So one kill in four lands anywhere in the run, and the
// others at a random moment after the temporary file appears (seen with
// inotify): while it is written, flushed, renamed into place, and just after.
//
// What is acceptable after a SIGKILL: the source is byte for byte the old file
// or the complete new one, never a mix or a truncated file. A killed process
// cannot clean up after itself, so its own temporary file may remain beside
// the source (".<name>.XXXXXX", the writer's pattern); nothing else may. A
// write that fails while the process lives must leave the old file and no
// temporary file at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "fixtures/sanitizers.h"
#include "fixtures/source_text.h"

extern char** environ;

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A source of `apps` apps, each with a long description: about 1.2 KB per app.
std::string largeSource(int apps) {
  Json source = Json::object();
  source["name"] = "Stress Source";
  source["apps"] = Json::array();
  const std::string description(1000, 'x');
  for (int i = 0; i < apps; ++i) {
    Json app = Json::object();
    app["name"] = "App " + std::to_string(i);
    app["bundleIdentifier"] = "com.example.app" + std::to_string(i);
    app["developerName"] = "Example";
    app["localizedDescription"] = description;
    app["iconURL"] = "https://example.com/" + std::to_string(i) + ".png";
    app["versions"] = Json::array({Json{{"version", "1.0"},
                                        {"date", "2024-01-01T00:00:00Z"},
                                        {"downloadURL", "https://example.com/" + std::to_string(i) + ".ipa"},
                                        {"size", 1000 + i}}});
    source["apps"].push_back(std::move(app));
  }
  return source.dump(2);
}

std::vector<std::string> commandLine(const std::vector<std::string>& args) {
  std::vector<std::string> line = {feedsmithBinary().string()};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts feedsmith in `dir` with its output discarded.
pid_t startQuietly(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> line = commandLine(args);
  std::vector<char*> argv = pointers(line);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + line[0]);
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

// Runs feedsmith in `dir` with the file-size limit set to `limit` bytes and SIGXFSZ ignored, so
// that a write past the limit fails with EFBIG, as on a full disk, instead of killing the process.
RunResult runWithFileSizeLimit(const std::vector<std::string>& args, const fs::path& dir, rlim_t limit) {
  std::vector<std::string> line = commandLine(args);
  std::vector<char*> argv = pointers(line);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Both outputs are a few lines, far less than a pipe holds, so reading after the exit cannot block it.
  int status = waitFor(pid);
  auto drain = [](int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
  };
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = drain(out[0]);
  result.err = drain(err[0]);
  return result;
}

bool isWritersTempName(const std::string& name, const std::string& target) {
  const std::string prefix = "." + target + ".";
  return name.size() == prefix.size() + 6 && name.starts_with(prefix);
}

// Sees files appear in a folder, so a kill can be aimed at the moments the writer works on disk.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
      throw std::runtime_error("cannot watch " + folder.string());
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Forgets every event so far.
  void drain() {
    while (::read(fd_, buffer_, sizeof buffer_) > 0) {
    }
  }

  // Waits until an entry for which `wanted(name, event mask)` holds appears; false at the deadline.
  template <typename Wanted>
  bool waitFor(Wanted wanted, Clock::time_point deadline) {
    for (;;) {
      ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer_ + at);
        if (event->len > 0 && wanted(std::string(event->name), event->mask)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd ready = {fd_, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
    }
  }

 private:
  int fd_;
  alignas(inotify_event) char buffer_[64 * 1024];
};

// Unoptimised and sanitised builds read and render JSON ten to thirty times
// slower; the path through the writer is the same, so they rewrite a smaller source.
#if defined(NDEBUG)
constexpr int kStressApps = kAddressSanitizer ? 500 : 2000;  // about 2.4 MB
#else
constexpr int kStressApps = 500;
#endif

TEST(WriteStress, AKilledRewriteLeavesTheOldFileOrTheWholeNewOne) {
  TestDir dir;
  const fs::path source = dir / "source.json";
  const std::string oldText = largeSource(kStressApps);
  const std::vector<std::string> args = {"update", "source.json", "--name", "Renamed Stress Source"};
  FolderWatch watch(dir.path());
  auto isTemp = [](const std::string& name, std::uint32_t mask) {
    return (mask & IN_CREATE) && isWritersTempName(name, "source.json");
  };
  auto isRename = [](const std::string& name, std::uint32_t mask) {
    return (mask & IN_MOVED_TO) && name == "source.json";
  };

  // The complete new file; how long a whole run takes; how long its temporary file lives.
  Clock::duration runTime{}, writeTime{};
  for (int i = 0; i < 2; ++i) {  // the second run measures a warm cache
    writeFile(source, oldText);
    watch.drain();
    Clock::time_point start = Clock::now();
    pid_t pid = startQuietly(args, dir.path());
    ASSERT_TRUE(watch.waitFor(isTemp, start + std::chrono::minutes(1)));
    Clock::time_point created = Clock::now();
    ASSERT_TRUE(watch.waitFor(isRename, start + std::chrono::minutes(1)));
    writeTime = Clock::now() - created;
    int status = waitFor(pid);
    runTime = Clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string newText = readFile(source);
  ASSERT_NE(newText, oldText);
  ASSERT_NE(newText.find("Renamed Stress Source"), std::string::npos);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  using std::chrono::microseconds;
  auto upTo = [&random](Clock::duration limit) {
    auto bound = std::max<long long>(1000, std::chrono::duration_cast<microseconds>(limit).count());
    return microseconds(std::uniform_int_distribution<long long>(0, bound)(random));
  };

  int sawOld = 0, sawNew = 0, leftovers = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    writeFile(source, oldText);
    watch.drain();
    Clock::time_point start = Clock::now();
    pid_t pid = startQuietly(args, dir.path());
    if (round % 4 == 0) {
      // Anywhere from the start to a little past the usual end.
      std::this_thread::sleep_for(upTo(runTime * 5 / 4));
    } else {
      // While the temporary file is written, flushed and renamed, and just after.
      watch.waitFor(isTemp, start + 4 * runTime + std::chrono::seconds(5));
      std::this_thread::sleep_for(upTo(writeTime * 3 / 2));
    }
    ::kill(pid, SIGKILL);
    int status = waitFor(pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;

    const std::string text = readFile(source);
    if (text == oldText) {
      ++sawOld;
    } else if (text == newText) {
      ++sawNew;
    } else {
      FAIL() << "the source is neither the old file nor the new one (" << text.size() << " bytes)";
    }

    for (const std::string& name : entriesOf(dir.path())) {
      if (name == "source.json") continue;
      ASSERT_TRUE(killed && isWritersTempName(name, "source.json")) << "unexpected file " << name;
      ++leftovers;
      fs::remove(dir / name);
    }
  }
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
  RecordProperty("leftoverTempFiles", leftovers);
  // Both outcomes must have happened, or the kills missed the moments that matter.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

TEST(WriteStress, AWriteStoppedByTheFileSizeLimitLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string existing;  // empty: no file before the run
    rlim_t limit;
    std::string_view failureLine;
  };
  const Case cases[] = {
      {"update of a 1 MB source, limit 256 KiB",
       {"update", "source.json", "--name", "Renamed"},
       largeSource(800),
       256 * 1024,
       "\u274C Unable to update source."},
      {"new source, limit 0", {"new", "-o", "source.json"}, "", 0, "\u274C Unable to generate source."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    if (!c.existing.empty()) writeFile(dir / "source.json", c.existing);

    RunResult run = runWithFileSizeLimit(c.args, dir.path(), c.limit);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(firstLine(run.out), c.failureLine);
    EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;
    if (c.existing.empty()) {
      EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{});
    } else {
      EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"source.json"});
      EXPECT_TRUE(readFile(dir / "source.json") == c.existing) << "the old source changed";
    }
  }
}

}  // namespace
}  // namespace feedsmith::testing
