// Locking a source: a second holder waits and is told so once, a waiter ends up
// holding the file that is at the path when it gets the lock, and what cannot
// be locked is refused or passed over.
#include "source/file_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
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
  SourceLock first = lockSourceFile(path, true, [] { ADD_FAILURE() << "the first run waited"; });
  ASSERT_TRUE(first.file);
  EXPECT_NE(::flock(FileDescriptor(::open(path.c_str(), O_RDONLY)).get(), LOCK_EX | LOCK_NB), 0);

  std::atomic<int> announced{0};
  auto second = std::async(std::launch::async, [&] { return lockSourceFile(path, true, [&] { ++announced; }); });
  EXPECT_EQ(second.wait_for(1500ms), std::future_status::timeout);
  EXPECT_EQ(announced, 1);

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
