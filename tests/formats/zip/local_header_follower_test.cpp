// Following local headers through a stream: what is left out is exactly the
// data of entries no reader wants, whatever the pieces; where the follower
// cannot be sure (a data descriptor, a size past the announced body, no
// header where one should be) it keeps everything from there on; and a zip
// reader given the kept ranges refuses a hole as "not kept", never as damage.
#include "formats/zip/local_header_follower.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/test_dir.h"
#include "fixtures/zip_writer.h"
#include "formats/zip/archive_file.h"
#include "formats/zip/zip_archive.h"
#include "util/byte_ranges.h"
#include "util/byte_source.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

bool wantedName(std::string_view name) { return !name.ends_with(".bin"); }

struct Followed {
  std::vector<ByteRange> kept;
  std::string written;  // the body with every byte left out as a zero, as the spool's file reads
};

// Feeds `body` in pieces of `piece` bytes (0: in one piece).
Followed follow(const std::string& body, std::size_t piece, std::optional<std::uint64_t> announced = std::nullopt) {
  LocalHeaderFollower follower(wantedName);
  if (announced) follower.announced(*announced);
  Followed out;
  out.written.assign(body.size(), '\0');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  const std::size_t step = piece == 0 ? body.size() : piece;
  for (std::size_t at = 0; at < body.size(); at += step) {
    const std::size_t n = std::min(step, body.size() - at);
    follower.feed(Bytes(bytes + at, n), [&](std::uint64_t offset, Bytes part) {
      EXPECT_GE(offset, at);
      EXPECT_LE(offset + part.size(), at + n);
      out.written.replace(offset, part.size(), reinterpret_cast<const char*>(part.data()), part.size());
    });
  }
  EXPECT_EQ(follower.position(), body.size());
  out.kept = follower.kept().ranges();
  return out;
}

// Where the data of local entry `name` lies in `body` (written without data descriptors).
ByteRange dataOf(const std::string& body, const std::string& name) {
  const std::size_t header = body.find(std::string("PK\3\4"));
  for (std::size_t at = header; at != std::string::npos; at = body.find(std::string("PK\3\4"), at + 1)) {
    auto u16 = [&](std::size_t i) { return std::uint8_t(body[i]) | (std::uint8_t(body[i + 1]) << 8); };
    auto u32 = [&](std::size_t i) { return std::uint32_t(u16(i)) | (std::uint32_t(u16(i + 2)) << 16); };
    const std::size_t nameLength = u16(at + 26), extraLength = u16(at + 28);
    if (body.compare(at + 30, nameLength, name) != 0) continue;
    const std::uint64_t start = at + 30 + nameLength + extraLength;
    std::uint64_t size = u32(at + 18);
    if (size == 0xFFFFFFFF)
      size = u32(at + 30 + nameLength + 12) | (std::uint64_t(u32(at + 30 + nameLength + 16)) << 32);
    return {start, start + size};
  }
  ADD_FAILURE() << "no local header for " << name;
  return {};
}

std::string noise(std::size_t size) { return testing::incompressible(size, 7); }

std::vector<testing::ZipEntry> entriesWithTwoUnread() {
  testing::ZipEntry info("Payload/App.app/Info.plist", "<plist/>");
  testing::ZipEntry art("Payload/App.app/Art.bin", noise(3000));
  art.deflate = false;
  testing::ZipEntry executable("Payload/App.app/App", noise(500));
  testing::ZipEntry sounds("Payload/App.app/Sounds.bin", noise(70000));
  return {info, art, executable, sounds};
}

// A local header whose sizes are in its ZIP64 field, then its data, then the directory's bytes stand-in.
std::string zip64Entry(const std::string& name, const std::string& data) {
  std::string header("PK\3\4", 4);
  auto put16 = [&](std::uint16_t v) { header += {char(v & 0xff), char(v >> 8)}; };
  auto put32 = [&](std::uint32_t v) { put16(std::uint16_t(v)), put16(std::uint16_t(v >> 16)); };
  auto put64 = [&](std::uint64_t v) { put32(std::uint32_t(v)), put32(std::uint32_t(v >> 32)); };
  put16(45), put16(0), put16(0), put32(0), put32(0);
  put32(0xFFFFFFFF), put32(0xFFFFFFFF);
  put16(std::uint16_t(name.size())), put16(20);
  header += name;
  put16(1), put16(16), put64(data.size()), put64(data.size());
  return header + data;
}

TEST(LocalHeaderFollower, LeavesOutOnlyTheDataOfUnreadEntriesWhateverThePieces) {
  const std::string plain = testing::zipBytes(entriesWithTwoUnread());
  const std::string twoZip64 = zip64Entry("Payload/App.app/Big.bin", noise(5000)) +
                               zip64Entry("Payload/App.app/Info.plist", "<plist/>") + std::string("PK\1\2 rest", 9);
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> leftOut;  // entries whose data is dropped
  };
  const std::vector<Case> cases = {
      {"stored and deflated entries", plain, {"Payload/App.app/Art.bin", "Payload/App.app/Sounds.bin"}},
      {"ZIP64 sizes in the local header", twoZip64, {"Payload/App.app/Big.bin"}},
  };
  for (const Case& c : cases) {
    std::vector<ByteRange> expected;
    std::uint64_t at = 0;
    for (const std::string& name : c.leftOut) {
      const ByteRange data = dataOf(c.body, name);
      expected.push_back({at, data.start});
      at = data.end;
    }
    expected.push_back({at, c.body.size()});
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{29}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      const Followed followed = follow(c.body, piece, c.body.size());
      EXPECT_EQ(followed.kept, expected);
      for (const ByteRange& range : followed.kept)
        EXPECT_EQ(followed.written.substr(range.start, range.end - range.start),
                  c.body.substr(range.start, range.end - range.start));
    }
  }
}

TEST(LocalHeaderFollower, KeepsEverythingFromWhereItLosesTrack) {
  const std::string plain = testing::zipBytes(entriesWithTwoUnread());
  const ByteRange art = dataOf(plain, "Payload/App.app/Art.bin");
  testing::ZipLayout archiveUtility;
  archiveUtility.archiveUtilityStyle = true;
  std::vector<testing::ZipEntry> described = entriesWithTwoUnread();
  std::string withDescriptors = testing::zipBytes(described, archiveUtility);

  struct Case {
    const char* what;
    std::string body;
    std::optional<std::uint64_t> announced;
    std::vector<ByteRange> kept;
  };
  const std::vector<Case> cases = {
      // The first entry already has one: nothing can be left out.
      {"data descriptors", withDescriptors, std::nullopt, {{0, withDescriptors.size()}}},
      {"no local header at the start", "MZ" + plain, std::nullopt, {{0, plain.size() + 2}}},
      // Art.bin's data would run past a body announced as ending inside it.
      {"data past the announced length", plain, art.start + 10, {{0, plain.size()}}},
      // A body cut inside the data left out: what came after its header is all left out.
      {"cut inside unread data", plain.substr(0, art.start + 10), std::nullopt, {{0, art.start}}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{13}}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(follow(c.body, piece, c.announced).kept, c.kept);
    }
  }
}

TEST(LocalHeaderFollower, AReaderOfTheKeptRangesRefusesHolesAsNotKept) {
  testing::TestDir dir;
  const std::vector<testing::ZipEntry> entries = entriesWithTwoUnread();
  const std::string body = testing::zipBytes(entries);
  const Followed followed = follow(body, 0);
  testing::writeFile(dir / "spooled.ipa", followed.written);
  ByteRanges kept;
  for (const ByteRange& range : followed.kept) kept.append(range.start, range.end);

  ZipArchive archive(dir / "spooled.ipa", kept);
  std::string read;
  archive.read(entries[2].name, [&](const std::uint8_t* data, std::size_t size) {
    read.append(reinterpret_cast<const char*>(data), size);
  });
  EXPECT_EQ(read, entries[2].data);
  // Not an ArchiveError: the holes read as zeros, which would be damage.
  EXPECT_THROW(archive.read(entries[3].name, [](const std::uint8_t*, std::size_t) {}), NotKeptError);
  // Handed out, a stored entry's bytes are checked where they are read.
  const std::unique_ptr<ByteSource> art = archive.storedData(entries[1].name);
  ASSERT_TRUE(art);
  EXPECT_THROW(art->read(100, 10), NotKeptError);

  // A directory in a hole cannot even be opened.
  ByteRanges headOnly;
  headOnly.append(0, body.size() - 100);
  EXPECT_THROW(ZipArchive(dir / "spooled.ipa", headOnly), NotKeptError);
}

}  // namespace
}  // namespace feedsmith
