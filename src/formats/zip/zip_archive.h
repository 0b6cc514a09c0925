// A read-only view of a zip archive from a stranger, over libzip.
//
// Opening lists every entry once, refuses names that could escape a folder,
// and notes symbolic links. Reading an entry streams it to a file descriptor
// in fixed chunks while counting bytes and checking the checksum ourselves,
// because libzip 1.7.3 does not stop an entry at its declared size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formats/zip/central_directory.h"

typedef struct zip zip_t;

namespace feedsmith {

// The most bytes one import unpacks, far above any real executable and catalogue together.
inline constexpr std::uint64_t kMaxExtractedBytes = std::uint64_t(4) << 30;

class ZipArchive {
 public:
  // Opens `path` read-only; ArchiveError when it is not a readable zip archive
  // or holds an entry whose name is absolute or has "..", "\\" or NUL in it.
  explicit ZipArchive(const std::filesystem::path& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Every entry name, in central-directory order.
  const std::vector<std::string>& names() const { return names_; }

  // True when `name` is a file entry we may read: present, not a symbolic link
  // and not inside a folder that is one.
  bool hasFile(std::string_view name) const;

  // Streams the entry `name` (which hasFile accepted) into `fd`. ArchiveError
  // when it has a duplicate, is encrypted, uses a method other than stored or
  // deflate, is damaged, shares its data with an entry extracted before, or
  // would take the import past kMaxExtractedBytes;
  // FileError when writing fails.
  void extract(const std::string& name, int fd);

 private:
  struct Entry {
    std::uint64_t index = 0;
    unsigned copies = 0;
  };

  bool isLinkOrInsideLink(std::string_view name) const;

  zip_t* zip_ = nullptr;
  std::vector<std::string> names_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_set<std::string> links_;  // symbolic-link entries, without a trailing '/'
  std::uint64_t extracted_ = 0;
  RawCentralDirectory raw_;
  // The local-data ranges of the entries extracted so far, [start, end).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> extractedRanges_;
};

}  // namespace feedsmith
