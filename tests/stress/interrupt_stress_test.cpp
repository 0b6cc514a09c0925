// Interrupting imports at random moments: whatever the moment and the signal,
// nothing the run made may survive it.
//
// Each round starts `new` or `update` on a small package or one with 400
// extensions (thousands of files to unpack), with or without screenshots
// from a local server that answers after a short random delay, and sends
// SIGINT, SIGTERM or SIGHUP after a random time up to a little past the usual
// run's length. That length is the median of the lengths seen lately, of
// uninterrupted runs at the start and of the rounds that finished before their
// signal, so the delays follow the machine's load as it changes. Afterwards the working folder, the target's folder and
// TMPDIR hold exactly what they held before (the target itself being the old
// file or the complete new one), and the run ended by that signal or, when it
// was done first, with status 0. Rounds run a few at a time. The suite is
// named Stress so that `ctest -R Stress` selects it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_support.h"
#include "fixtures/sanitizers.h"
#include "fixtures/example_app.h"
#include "fixtures/image_builder.h"

extern char** environ;

namespace feedsmith::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#if defined(NDEBUG)
constexpr int kRounds = kAddressSanitizer ? 60 : 300;
#else
constexpr int kRounds = 60;  // unoptimised and sanitised runs are many times slower
#endif
constexpr int kAtOnce = 4;

// The lengths of the latest uninterrupted runs of one kind; their median is its usual length.
class RunLengths {
 public:
  void add(Clock::duration length) {
    if (latest_.size() == kKept) latest_.erase(latest_.begin());
    latest_.push_back(length);
  }
  Clock::duration usual() const {
    std::vector<Clock::duration> sorted = latest_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }

 private:
  static constexpr std::size_t kKept = 5;
  std::vector<Clock::duration> latest_;
};

// Screenshots that take 0 to 40 ms to arrive, so interrupts land while transfers are in flight.
class ScreenshotServer {
 public:
  ScreenshotServer() : png_(pngImage(64, 128)) {
    server_.Get(R"(/(\d+)\.png)", [this](const httplib::Request& request, httplib::Response& response) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.matches[1]) % 41));
      response.set_content(png_, "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ScreenshotServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(int n) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(n) + ".png";
  }

 private:
  std::string png_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

void writeManyExtensionsIpa(const fs::path& path) {
  IpaContents ipa = exampleIpaContents();
  for (int i = 0; i < 400; ++i) {
    std::string name = "Ext" + std::to_string(i);
    BundleContents bundle = minimalBundle("com.Example.Notes." + name, name);
    bundle.info.set("CFBundlePackageType", PlistValue{std::string("XPC!")});
    bundle.files.push_back(ZipEntry("Resources/strings.txt", std::string(2000, 'x')));
    ipa.extensions.push_back({"PlugIns/" + name + ".appex", bundle});
  }
  writeIpa(path, ipa);
}

// One run's folders: the working folder (where the import's folder goes when
// TMPDIR is elsewhere), the target's folder and TMPDIR, all empty but the target.
struct Round {
  TestDir dir;
  fs::path work = dir / "work", target = dir / "target", tmp = dir / "tmp";
  Round() {
    for (const fs::path& p : {work, target, tmp}) fs::create_directory(p);
  }
};

pid_t start(const std::vector<std::string>& args, const Round& round) {
  std::vector<std::string> line = {feedsmithBinary().string()};
  line.insert(line.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : line) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
  env.push_back("TMPDIR=" + round.tmp.string());
  env.push_back("NO_PROXY=127.0.0.1");
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, round.work.c_str());
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

struct RunKind {
  bool update;
  bool manyExtensions;
  bool screenshots;
};

const char* kOldSource = R"({"name": "Old", "apps": []})";

std::vector<std::string> argumentsFor(const RunKind& setup, const Round& round, const fs::path& packages,
                                      const ScreenshotServer& server, int serial) {
  const fs::path target = round.target / "s.json";
  std::vector<std::string> args = {setup.update ? "update" : "new"};
  if (setup.update) args.push_back(target.string());
  args.insert(args.end(), {"--ipa", (packages / (setup.manyExtensions ? "Many.ipa" : "Small.ipa")).string()});
  if (!setup.update) args.insert(args.end(), {"-o", target.string()});
  if (setup.screenshots) args.insert(args.end(), {"--app-screenshots", server.url(serial), server.url(serial * 7 + 3)});
  return args;
}

// What is wrong with the round's folders after the run, or nothing.
std::string leftovers(const Round& round) {
  std::string found;
  for (const fs::path& folder : {round.work, round.tmp})
    for (const std::string& name : entriesOf(folder)) {
      // The thread sanitizer's runtime keeps a file of its own in TMPDIR ("tsan.rodata.<pid>"), which a
      // signal can leave behind; it is not the program's.
      if (folder == round.tmp && name.starts_with("tsan.")) continue;
      found += " " + (folder / name).string();
    }
  for (const std::string& name : entriesOf(round.target))
    if (name != "s.json") found += " " + (round.target / name).string();
  return found;
}

TEST(InterruptStress, NothingSurvivesAnInterruptAtAnyMoment) {
  TestDir packages;
  writeExampleIpa(packages / "Small.ipa");
  writeManyExtensionsIpa(packages / "Many.ipa");
  ScreenshotServer server;

  // The length of each kind of run, uninterrupted, three times (and a check that it works at all).
  std::vector<RunKind> kinds;
  for (bool update : {false, true})
    for (bool many : {false, true})
      for (bool shots : {false, true}) kinds.push_back({update, many, shots});
  std::vector<RunLengths> lengths(kinds.size());
  for (int pass = 0; pass < 3; ++pass)
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
      Round round;
      if (kinds[kind].update) writeFile(round.target / "s.json", kOldSource);
      Clock::time_point begun = Clock::now();
      pid_t pid = start(argumentsFor(kinds[kind], round, packages.path(), server, 1), round);
      ASSERT_GT(pid, 0);
      int status = waitFor(pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an uninterrupted run failed";
      ASSERT_EQ(leftovers(round), "");
      lengths[kind].add(Clock::now() - begun);
    }

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mutex lock;  // guards `random`, the lengths, the failures and the counts
  std::mt19937 random(seed);
  std::vector<std::string> failures;
  std::atomic<int> next{0};
  int interrupted = 0, finished = 0;

  auto worker = [&] {
    for (int serial = next++; serial < kRounds; serial = next++) {
      std::size_t kind;
      int signal;
      std::chrono::microseconds delay;
      {
        std::lock_guard<std::mutex> guard(lock);
        kind = std::uniform_int_distribution<std::size_t>(0, kinds.size() - 1)(random);
        const int signals[] = {SIGINT, SIGTERM, SIGHUP};
        signal = signals[std::uniform_int_distribution<int>(0, 2)(random)];
        auto bound = std::chrono::duration_cast<std::chrono::microseconds>(lengths[kind].usual() * 11 / 10).count();
        delay = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, bound)(random));
      }
      const RunKind& setup = kinds[kind];
      Round round;
      if (setup.update) writeFile(round.target / "s.json", kOldSource);
      Clock::time_point begun = Clock::now();
      pid_t pid = start(argumentsFor(setup, round, packages.path(), server, serial + 2), round);
      if (pid < 0) {
        std::lock_guard<std::mutex> guard(lock);
        failures.push_back("cannot start a run");
        continue;
      }
      // Waits out the delay, watching for the run to end first (then its length is known,
      // and it is not signalled: its pid may already belong to another process).
      int status = 0;
      bool endedFirst = false;
      for (const Clock::time_point due = Clock::now() + delay; !endedFirst && Clock::now() < due;) {
        endedFirst = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!endedFirst) std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      const Clock::duration length = Clock::now() - begun;
      if (!endedFirst) {
        ::kill(pid, signal);
        status = waitFor(pid);
      }

      std::string problem;
      const bool bySignal = WIFSIGNALED(status) && WTERMSIG(status) == signal;
      const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!bySignal && !done) problem += " ended with status " + std::to_string(status) + ";";
      if (std::string left = leftovers(round); !left.empty()) problem += " left" + left + ";";
      if (setup.update || fs::exists(round.target / "s.json")) {
        std::string text = readFile(round.target / "s.json");
        if (text != kOldSource && !nlohmann::json::accept(text)) problem += " the source is damaged;";
      }
      std::lock_guard<std::mutex> guard(lock);
      (bySignal ? interrupted : finished)++;
      // A run that beat its signal ran uninterrupted: its length is how long such runs take now.
      if (endedFirst && done) lengths[kind].add(length);
      if (!problem.empty())
        failures.push_back("round " + std::to_string(serial) + " (signal " + std::to_string(signal) + " after " +
                           std::to_string(delay.count()) + " us, " + (setup.update ? "update" : "new") +
                           (setup.manyExtensions ? ", 400 extensions" : "") +
                           (setup.screenshots ? ", screenshots" : "") + "):" + problem);
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < kAtOnce; ++i) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();

  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  RecordProperty("interrupted", interrupted);
  RecordProperty("finishedFirst", finished);
  // Most interrupts must land inside the run, or the test proves little.
  EXPECT_GT(interrupted, kRounds / 2);
}

}  // namespace
}  // namespace feedsmith::testing
