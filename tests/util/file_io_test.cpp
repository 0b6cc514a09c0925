// The file layer: what a whole-file read refuses and how, complete writes
// across short writes, positioned reads at the end of a file, and the
// descriptor owner's closing.
#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "fixtures/test_dir.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using testing::TestDir;

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::string fileErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& error) {
    return error.what();
  }
  return "no FileError";
}

TEST(ReadRegularFile, ReadsEveryByteUpToTheLimit) {
  TestDir dir;
  const std::string bytes = std::string("{\"a\":\0", 6) + std::string(100000, 'x');
  testing::writeFile(dir / "source.json", bytes);
  testing::writeFile(dir / "empty.json", "");

  EXPECT_EQ(readRegularFile(dir / "source.json", bytes.size()), bytes);
  EXPECT_EQ(readRegularFile(dir / "empty.json", 0), "");
  EXPECT_EQ(fileErrorOf([&] { readRegularFile(dir / "source.json", bytes.size() - 1); }),
            "Could not read \"" + (dir / "source.json").string() + "\": it is larger than 100005 bytes.");
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TestDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  // A FIFO without a writer blocks a plain open for ever; end the test instead of hanging the suite.
  ::alarm(20);

  struct Case {
    std::filesystem::path path;
    std::string reason;
  };
  const Case cases[] = {
      {fifo, "it is not a regular file"},
      {"/dev/zero", "it is not a regular file"},
      {dir / "folder", "Is a directory"},
      {dir / "missing.json", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(fileErrorOf([&] { readRegularFile(c.path, 1 << 20); }),
              "Could not read \"" + c.path.string() + "\": " + c.reason + ".");
  }
  ::alarm(0);
}

TEST(WriteAll, DeliversEveryByteAcrossShortWrites) {
  // A pipe takes at most its buffer per write while the reader drains it, so the writes come back short.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  FileDescriptor reader(ends[0]), writer(ends[1]);
  std::string bytes(4 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);

  std::string received;
  std::thread drain([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  writeAll(writer.get(), bytes, "pipe");
  writer = FileDescriptor();  // end of file for the reader
  drain.join();
  EXPECT_EQ(received, bytes);
}

TEST(WriteAll, ReportsTheSystemsReasonWithThePath) {
  FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (!full) GTEST_SKIP() << "/dev/full is not available";
  EXPECT_EQ(fileErrorOf([&] { writeAll(full.get(), "text", "/work/source.json"); }),
            "Could not write \"/work/source.json\": No space left on device.");
  // The form that does not throw hands back the same reason.
  EXPECT_EQ(writeAllOrError(full.get(), "text"), ENOSPC);
  EXPECT_EQ(writeAllOrError(-1, "text"), EBADF);
  EXPECT_EQ(writeAllOrError(full.get(), ""), 0);
}

TEST(PreadAll, ReadsAtTheOffsetAndStopsAtTheEnd) {
  TestDir dir;
  testing::writeFile(dir / "data", "0123456789");
  FileDescriptor file(::open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file);

  char buffer[16] = {};
  EXPECT_EQ(preadAll(file.get(), buffer, 4, 3, dir / "data"), 4u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(preadAll(file.get(), buffer, sizeof buffer, 7, dir / "data"), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(preadAll(file.get(), buffer, sizeof buffer, 50, dir / "data"), 0u);

  FileDescriptor writeOnly(::open((dir / "data").c_str(), O_WRONLY | O_CLOEXEC));
  EXPECT_EQ(fileErrorOf([&] { preadAll(writeOnly.get(), buffer, 4, 0, "App.ipa"); }),
            "Could not read \"App.ipa\": Bad file descriptor.");
}

TEST(FileDescriptor, ClosesOnceWhenItsLastOwnerGoes) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    FileDescriptor first(raw);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(second.get(), raw);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));

  raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    FileDescriptor owner(raw);
    EXPECT_EQ(owner.release(), raw);
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(isOpen(raw));
  ::close(raw);

  // Assigning over an owner closes what it held.
  int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC), b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  FileDescriptor holder(a);
  holder = FileDescriptor(b);
  EXPECT_FALSE(isOpen(a));
  EXPECT_TRUE(isOpen(b));

  // Closing early reports close(2)'s result and leaves nothing for the destructor.
  EXPECT_EQ(holder.close(), 0);
  EXPECT_FALSE(holder);
  EXPECT_FALSE(isOpen(b));
  EXPECT_EQ(holder.close(), 0);
}

}  // namespace
}  // namespace feedsmith
