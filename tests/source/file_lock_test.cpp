// Locking a source: a second holder waits and is told so once, with the
// holder's process, a waiter ends up holding the file that is at the path when
// it gets the lock, a timed wait gives up naming the holder, and what cannot be
// locked is refused or passed over.
#include "source/file_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "fixtures/test_dir.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using namespace std::chrono_literals;
using testing::TestDir;
using testing::writeFile;

// The name /proc gives this process: what a holder's name is read from.
std::string ownName() {
  std::string name = testing::readFile("/proc/self/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

ino_t inodeOf(int fd) {
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0);
  return info.st_ino;
}

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_ino;
}

TEST(FileLock, ASecondRunWaitsSaysSoOnceAndHoldsTheFileAtThePath) {
  TestDir dir;
  const auto path = dir / "source.json";
  writeFile(path, "{}");
  SourceLock first = lockSourceFile(path, true, {{}, [](const auto&) { ADD_FAILURE() << "the first run waited"; }});
  ASSERT_TRUE(first.file);
  EXPECT_NE(::flock(FileDescriptor(::open(path.c_str(), O_RDONLY)).get(), LOCK_EX | LOCK_NB), 0);

  std::atomic<int> announced{0};
  std::optional<LockHolder> holder;
  auto second = std::async(std::launch::async, [&] {
    return lockSourceFile(path, true, {{}, [&](const std::optional<LockHolder>& h) {
                                         holder = h;
                                         ++announced;
                                       }});
  });
  EXPECT_EQ(second.wait_for(1500ms), std::future_status::timeout);
  ASSERT_EQ(announced, 1);
  // This process holds the lock, and the system says so.
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, ::getpid());
  EXPECT_EQ(holder->name, ownName());

  // As the first run does when it finishes: its replacement takes the path, then its lock goes.
  writeFile(dir / "replacement", "{\"new\":1}");
  std::filesystem::rename(dir / "replacement", path);
  first.file = FileDescriptor();

  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  SourceLock held = second.get();
  ASSERT_TRUE(held.file);
  EXPECT_EQ(inodeOf(held.file.get()), inodeOf(path));
  EXPECT_EQ(announced, 1);
}

TEST(FileLock, ATimedWaitEndsWithTheHolderNamedOrHoldsTheFileReleasedInTime) {
  struct Case {
    const char* label;
    std::chrono::milliseconds timeout;
    std::optional<std::chrono::milliseconds> releasedAfter;
    const char* waited;  // as the failure says it; none when the lock is had
    int announced;
  } cases[] = {
      {"no wait at all", 0ms, std::nullopt, "0 seconds", 0},
      {"announced, then given up", 1250ms, std::nullopt, "1.25 seconds", 1},
      {"released within the time", 5000ms, 1300ms, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    const auto path = dir / "source.json";
    writeFile(path, "{}");
    FileDescriptor holder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    std::atomic<int> announced{0};
    auto waiter = std::async(std::launch::async, [&] {
      return lockSourceFile(path, true, {c.timeout, [&](const auto&) { ++announced; }});
    });
    if (c.releasedAfter) {
      EXPECT_EQ(waiter.wait_for(*c.releasedAfter), std::future_status::timeout);
      holder = FileDescriptor();
    }
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    if (c.waited == nullptr) {
      EXPECT_TRUE(waiter.get().file);
    } else {
      try {
        waiter.get();
        ADD_FAILURE() << "locked";
      } catch (const FileError& error) {
        EXPECT_EQ(error.what(), "Gave up after " + std::string(c.waited) + " waiting for " + ownName() + " (process " +
                                    std::to_string(::getpid()) + ") to finish with \"" + path.string() + "\".");
      }
    }
    EXPECT_EQ(announced, c.announced);
  }
}

TEST(FileLock, NamesTheHolderAsTheSystemListsIt) {
  // As /proc/locks lists them: the file of device 08:01 and inode 5678 is locked by 4242; 777 only waits for it.
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 999 08:01:5678 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 4242 08:01:5678 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 777 08:01:5678 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 31 fd:02:5678 0 EOF\n"
      "4: OFDLCK ADVISORY  WRITE -1 08:01:91 0 EOF\n";
  struct Case {
    unsigned major, minor;
    ino_t inode;
    std::optional<pid_t> holder;
  } cases[] = {
      {8, 1, 5678, 4242},
      {0xfd, 2, 5678, 31},
      {8, 1, 91, std::nullopt},
      {8, 2, 5678, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor) + ":" + std::to_string(c.inode));
    EXPECT_EQ(flockHolderIn(locks, makedev(c.major, c.minor), c.inode), c.holder);
  }
  EXPECT_EQ(flockHolderIn("2: -> FLOCK  ADVISORY  WRITE 777 08:01:5678 0 EOF", makedev(8, 1), 5678), std::nullopt);
  EXPECT_EQ(flockHolderIn("garbage\n\n1: FLOCK", makedev(8, 1), 5678), std::nullopt);

  EXPECT_EQ(holderText(std::nullopt), "another feedsmith run");
  EXPECT_EQ(holderText(LockHolder{4242, ""}), "process 4242");
  EXPECT_EQ(holderText(LockHolder{4242, "feedsmith"}), "feedsmith (process 4242)");
  EXPECT_EQ(holderText(LockHolder{4242, "x\x1B]0;t"}), "x\\x1B]0;t (process 4242)");
}

TEST(FileLock, RefusesOrPassesOverWhatIsNotARegularFile) {
  TestDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  const std::string missing = (dir / "missing.json").string();
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"missing.json", "Could not read \"" + missing + "\": No such file or directory."},
      {"fifo", "Could not read \"" + (dir / "fifo").string() + "\": it is not a regular file."},
      {"folder", "Could not read \"" + (dir / "folder").string() + "\": Is a directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      lockSourceFile(dir / c.name, true, {});
      ADD_FAILURE() << "locked";
    } catch (const FileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    // A new source replaces whatever is there, or reports it when it writes.
    EXPECT_FALSE(lockSourceFile(dir / c.name, false, {}).file);
  }
}

}  // namespace
}  // namespace feedsmith
