// Fuzz target: the download spool's header follower, fed the input in pieces
// whose sizes the input's first bytes choose, and the zip reader on what it kept.
//
// The follower's promises: the kept ranges are sorted, disjoint and inside the
// body; every local header of the stream (the chain from offset 0, walked
// here over the whole body at once, as far as sizes are in the headers) lies
// in them. The reader's: the package unpacked from the spooled file, holes and
// all, with the kept ranges, is exactly the package unpacked from the whole
// file (the same files with the same bytes, or the same error), or it throws
// NotKeptError. The scratch folder is emptied after every input.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bundle/unpacked_entries.h"
#include "bundle/unzip.h"
#include "formats/zip/archive_file.h"
#include "formats/zip/local_header_follower.h"
#include "fuzz_support.h"
#include "util/byte_ranges.h"
#include "util/errors.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratchRoot() {
  static const feedsmith::fuzz::ScratchFolder scratch("feedsmith-spool-fuzz");
  return scratch.path();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) std::abort();
}

std::uint32_t le(const std::string& s, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width; i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// The local headers [start, end) of the chain from offset 0, up to the first
// that is not one or has its sizes in a data descriptor or ZIP64 field.
std::vector<std::pair<std::uint64_t, std::uint64_t>> headerChain(const std::string& body) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chain;
  std::uint64_t at = 0;
  while (body.size() >= 30 && at <= body.size() - 30 && le(body, at, 4) == 0x04034b50) {
    const std::uint64_t end = at + 30 + le(body, at + 26, 2) + le(body, at + 28, 2);
    chain.emplace_back(at, std::min<std::uint64_t>(end, body.size()));
    const std::uint32_t compressed = le(body, at + 18, 4);
    if ((le(body, at + 6, 2) & 0x8) || compressed == 0xFFFFFFFF) break;
    at = end + compressed;
  }
  return chain;
}

// Every file under `folder` with its bytes, by relative path.
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string bytes;
    if (entry.is_regular_file()) {
      std::ifstream file(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    files[fs::relative(entry.path(), folder).string()] = bytes;
  }
  return files;
}

struct Unpacked {
  std::optional<std::string> error;  // what was thrown, type and message
  std::map<std::string, std::string> files;
  bool operator==(const Unpacked&) const = default;
};

Unpacked unpack(const fs::path& archive, const fs::path& out, std::optional<feedsmith::ByteRanges> kept) {
  fs::create_directory(out);
  Unpacked result;
  try {
    feedsmith::unzipAppBundle(archive, out, std::move(kept));
  } catch (const feedsmith::ArchiveError& error) {
    result.error = std::string("archive: ") + error.what();
  } catch (const feedsmith::FormatError& error) {
    result.error = std::string("format: ") + error.what();
  } catch (const feedsmith::FileError& error) {
    result.error = std::string("file: ") + error.what();
  }
  result.files = tree(out);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes seed the piece sizes; the lowest bit says whether the length is announced.
  std::uint32_t state = data[0] | (data[1] << 8);
  const bool announce = state & 1;
  const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);

  feedsmith::LocalHeaderFollower follower(feedsmith::mayBeUnpacked);
  if (announce) follower.announced(body.size());
  std::string spooled(body.size(), '\0');
  for (std::size_t at = 0; at < body.size();) {
    state = state * 1103515245u + 12345u;
    const std::size_t piece = std::min<std::size_t>(body.size() - at, 1 + (state >> 16) % 97);
    follower.feed(feedsmith::Bytes(reinterpret_cast<const std::uint8_t*>(body.data()) + at, piece),
                  [&](std::uint64_t offset, feedsmith::Bytes part) {
                    FUZZ_CHECK(offset >= at && offset + part.size() <= at + piece, "kept bytes outside their piece");
                    std::copy(part.begin(), part.end(), spooled.begin() + static_cast<std::ptrdiff_t>(offset));
                  });
    at += piece;
  }
  const feedsmith::ByteRanges& kept = follower.kept();
  std::uint64_t previousEnd = 0;
  for (std::size_t i = 0; i < kept.ranges().size(); ++i) {
    const feedsmith::ByteRange& range = kept.ranges()[i];
    FUZZ_CHECK(range.start < range.end && range.end <= body.size(), "a kept range is empty or past the body");
    FUZZ_CHECK(i == 0 || range.start > previousEnd, "kept ranges out of order, overlapping or touching");
    previousEnd = range.end;
  }
  for (const auto& [start, end] : headerChain(body))
    FUZZ_CHECK(kept.covers(start, end), "a local header of the stream was left out");

  const fs::path& root = scratchRoot();
  writeBytes(root / "whole.ipa", body);
  writeBytes(root / "spooled.ipa", spooled);
  const Unpacked whole = unpack(root / "whole.ipa", root / "whole", std::nullopt);
  try {
    const Unpacked fromKept = unpack(root / "spooled.ipa", root / "spooled", kept);
    FUZZ_CHECK(fromKept == whole, "the kept ranges unpacked differently from the whole file");
  } catch (const feedsmith::NotKeptError&) {
    // Only the whole package can answer: the import fetches it again.
  }

  std::error_code ignored;
  for (const char* name : {"whole", "spooled", "whole.ipa", "spooled.ipa"}) fs::remove_all(root / name, ignored);
  return 0;
}
