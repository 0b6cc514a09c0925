// Range reads: bounds checked before any byte is read, and a file that changes
// under the reader reported as damage rather than read as zeros.
#include "util/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/test_dir.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

using testing::TestDir;

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ByteSource, ReadsRangesInsideAndRefusesRangesOutside) {
  TestDir dir;
  testing::writeFile(dir / "data", "0123456789");
  const std::string memory = "0123456789";
  MemoryByteSource inMemory(Bytes(reinterpret_cast<const std::uint8_t*>(memory.data()), memory.size()));
  FileByteSource onDisk(dir / "data");

  const std::vector<const ByteSource*> sources = {&inMemory, &onDisk};
  for (const ByteSource* source : sources) {
    EXPECT_EQ(source->size(), 10u);
    EXPECT_EQ(text(source->read(3, 4)), "3456");
    EXPECT_EQ(text(source->read(10, 0)), "");
    EXPECT_THROW(source->read(7, 4), FormatError);
    EXPECT_THROW(source->read(UINT64_MAX, 2), FormatError);  // the end would wrap around
  }
}

TEST(FileByteSource, AFileThatShrankIsDamagedNotZeros) {
  TestDir dir;
  testing::writeFile(dir / "data", "0123456789");
  FileByteSource file(dir / "data");
  ASSERT_EQ(::truncate((dir / "data").c_str(), 4), 0);
  EXPECT_EQ(text(file.read(0, 4)), "0123");
  EXPECT_THROW(file.read(2, 6), FormatError);
}

TEST(FileByteSource, OpensOnlyRegularFilesAndSaysWhy) {
  TestDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open; end the test instead of hanging the suite.
  ::alarm(20);
  const struct {
    std::filesystem::path path;
    std::string message;
  } cases[] = {
      {fifo, "Could not read \"" + fifo.string() + "\": it is not a regular file."},
      {dir.path(), "Could not read \"" + dir.path().string() + "\": Is a directory."},
      {dir / "missing", "Could not read \"" + (dir / "missing").string() + "\": No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      FileByteSource source(c.path);
      ADD_FAILURE() << "opened";
    } catch (const FileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  ::alarm(0);
}

}  // namespace
}  // namespace feedsmith
