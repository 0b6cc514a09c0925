// Size and SHA-256 of a package file, and the descriptions of their failures.
#include "media/package_digest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

#include "fixtures/digest.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using testing::TestDir;

// The two short digests are written out as literals; the large one is compared with the fixture's
// own SHA-256 of the same bytes.
TEST(PackageDigest, SizeAndDigestOfTheWholeFile) {
  TestDir dir;
  // More blocks than the ring between the reads and the hashing holds, ending in a partial one.
  std::string large(9 * (1 << 20) + 17, '\0');
  // The low byte of i * 31 repeats every 256 bytes; the shifted index changes it every 512, so i =
  // 0 gives 0 and i = 512 gives 1, and the pattern repeats only after 128 KiB.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 31) ^ (i >> 9));
  const struct {
    const char* name;
    std::string contents;
    std::string digest;
  } cases[] = {
      {"empty.ipa", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      // Digest bytes below 16 keep their leading zero (…8f01…, …b003…).
      {"abc.ipa", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"large.ipa", large, testing::sha256Hex(large)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeFile(dir / c.name, c.contents);
    Outcome<std::int64_t> size = measurePackageSize(dir / c.name);
    // A failure ends the test here with its text printed, before value() is asked of an outcome
    // that has none.
    ASSERT_TRUE(size.ok()) << size.failure();
    EXPECT_EQ(size.value(), static_cast<std::int64_t>(c.contents.size()));
    Outcome<std::string> digest = computePackageDigest(dir / c.name);
    ASSERT_TRUE(digest.ok()) << digest.failure();
    EXPECT_EQ(digest.value(), c.digest);
  }
}

TEST(PackageDigest, FailuresNameThePathAndTheReason) {
  TestDir dir;
  const std::filesystem::path missing = dir / "gone.ipa";
  EXPECT_EQ(measurePackageSize(missing).failure(),
            "Could not read the size of \"" + missing.string() + "\": No such file or directory.");
  EXPECT_EQ(computePackageDigest(missing).failure(),
            "Could not read \"" + missing.string() + "\": No such file or directory.");

  // A directory can be statted and opened read-only without an error, so the refusal has to come
  // from its type or from the read itself.
  std::filesystem::create_directory(dir / "Folder.ipa");
  EXPECT_EQ(measurePackageSize(dir / "Folder.ipa").failure(),
            "Could not read the size of \"" + (dir / "Folder.ipa").string() + "\": Is a directory.");
  EXPECT_EQ(computePackageDigest(dir / "Folder.ipa").failure(),
            "Could not read \"" + (dir / "Folder.ipa").string() + "\": Is a directory.");

  // A FIFO has no contents to measure; opening it must not wait for a writer.
  const std::filesystem::path fifo = dir / "Pipe.ipa";
  // Without the FIFO both calls would report a missing file instead. Mode 0600 lets the owner read
  // it, so permissions cannot be the reason for the refusal.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(measurePackageSize(fifo).failure(),
            "Could not read the size of \"" + fifo.string() + "\": it is not a regular file.");
  EXPECT_EQ(computePackageDigest(fifo).failure(),
            "Could not read \"" + fifo.string() + "\": it is not a regular file.");
}

TEST(PackageDigest, ACancelledDigestSaysSo) {
  TestDir dir;
  testing::writeFile(dir / "big.ipa", std::string(12 << 20, 'x'));
  // Set before the call, so the result does not depend on how fast 12 MiB are hashed.
  const std::atomic<bool> cancelled{true};
  // Unlike the read failures, this message has no quotes around the path and no final period.
  EXPECT_EQ(computePackageDigest(dir / "big.ipa", &cancelled).failure(),
            "The SHA-256 computation for " + (dir / "big.ipa").string() + " was cancelled");
}

TEST(PackageDigest, AnUnreadableFileStillHasASize) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their permissions";
  TestDir dir;
  const std::filesystem::path locked = dir / "locked.ipa";
  testing::writeFile(locked, "12345");
  // With no permission bits left, opening the file fails, while its size needs only search
  // permission on the directory that holds it.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  EXPECT_EQ(measurePackageSize(locked).value(), 5);
  EXPECT_EQ(computePackageDigest(locked).failure(), "Could not read \"" + locked.string() + "\": Permission denied.");
}

}  // namespace
}  // namespace feedsmith
