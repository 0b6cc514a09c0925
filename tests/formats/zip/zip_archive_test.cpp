// Extracting entries to files: small ones are written as they are inflated,
// large ones behind the inflating on a thread of their own; both must give the
// same bytes, and a failed write or damaged data must end the extraction with
// its own error instead of leaving a thread waiting.
#include "formats/zip/zip_archive.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "fixtures/test_dir.h"
#include "fixtures/zip_writer.h"
#include "util/errors.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

std::string noisy(std::size_t size) { return testing::incompressible(size, 12345); }

// Below and above the write-behind threshold, and sizes that fill the last output piece exactly (a noisy entry
// deflates to stored blocks, whose end may then need a call without more input).
const std::size_t kSizes[] = {100, (8u << 20) + 3, 1u << 20, 8u << 20, 9u << 20};

TEST(ZipArchive, ExtractedFilesHoldTheEntryWhateverItsSize) {
  for (std::size_t size : kSizes) {
    for (bool deflate : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (deflate ? " deflated" : " stored"));
      testing::TestDir dir;
      testing::ZipEntry entry("Payload/App.app/Assets.car", noisy(size));
      entry.deflate = deflate;
      testing::writeZip(dir / "in.ipa", {entry});
      ZipArchive archive(dir / "in.ipa");
      {
        FileDescriptor out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(out);
        archive.extract(entry.name, out.get());
      }
      EXPECT_TRUE(testing::readFile(dir / "out") == entry.data);
    }
  }
}

TEST(ZipArchive, AFailedWriteOrDamagedDataEndsTheExtraction) {
  for (std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    testing::TestDir dir;
    testing::ZipEntry good("Payload/App.app/Good", noisy(size));
    testing::ZipEntry damaged("Payload/App.app/Damaged", noisy(size));
    damaged.damageCrc = true;
    testing::writeZip(dir / "in.ipa", {good, damaged});
    ZipArchive archive(dir / "in.ipa");

    FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    try {
      archive.extract(good.name, full.get());
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), "Could not write an unpacked file: No space left on device.");
    }

    FileDescriptor out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    try {
      archive.extract(damaged.name, out.get());
      ADD_FAILURE() << "no error";
    } catch (const ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find("checksum does not match"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace feedsmith
