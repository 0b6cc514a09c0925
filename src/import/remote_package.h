// Fetching an .ipa from where it is hosted, into the import's temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "util/byte_ranges.h"
#include "util/outcome.h"

namespace feedsmith {

struct DownloadedPackage {
  std::filesystem::path path;
  std::int64_t size = 0;
  std::string sha256;       // computed while the bytes arrived
  std::string contentType;  // what the server said the body is; empty when it did not
  // The body passed the size the package is listed at, and the transfer was
  // stopped there: nothing is kept (`path` names no file, `size` and `sha256`
  // are empty), and `announcedSize` is the length the server gave, if any.
  bool pastListedSize = false;
  std::optional<std::uint64_t> announcedSize;
  // Where the data of entries no reader wants was left out (Spool::readable),
  // the ranges of the file that hold the body's bytes; the rest are holes.
  // None when every byte was written.
  std::optional<ByteRanges> kept;
};

// How a package's body is written to its file. `readable` follows the zip
// archive as it arrives and leaves out the data of every entry whose name the
// unpacking can never read (bundle/unpacked_entries.h): a package of a
// gigabyte of resources costs the disk and the page cache only what the
// import reads. A reader of such a file must be given `kept`, and where it
// needs more (a guess that proved wrong, an archive that misleads), the
// package is fetched again `whole`, every byte written.
enum class Spool { readable, whole };

// For a downloaded body that is no zip archive at all, what the server sent
// instead, named with its address: the message that replaces "The .ipa is not a
// zip archive." when a web page (a download page, a login page) was given as
// the package. None when the body begins as a zip archive does, so that the
// archive's own finding stands.
std::optional<std::string> notAPackage(const DownloadedPackage& package, const std::string& address);

// The name the package is shown under: the address's last path segment,
// percent-decoded, made safe as one file name ("package.ipa" when nothing is
// left). It is saved under that name, shortened (keeping its extension) where
// it is longer than its file system takes.
std::string downloadedPackageName(const std::string& address);

// Downloads `address` into `folder` (which must exist). Throws NetworkError
// "Failed to download the .ipa at <address>: <reason>." for an error status,
// a transfer that failed, a body cut short or one past the settings' cap
// (kMaxPackageBytes for packages), and FileError when the bytes cannot be written.
DownloadedPackage downloadPackage(const std::string& address, const std::filesystem::path& folder,
                                  const DownloadSettings& settings = packageDownloads(), Spool spool = Spool::readable);

// Several at once (at most settings.maxTransfers), each into a folder of its
// own under `folder`; one that fails does not stop the others. In the order given.
std::vector<Outcome<DownloadedPackage>> downloadPackages(const std::vector<std::string>& addresses,
                                                         const std::filesystem::path& folder,
                                                         const DownloadSettings& settings = packageDownloads());

// One package's transfer when it needs more than its address: headers, some
// for the address's origin only (a token), the name to save it under, and the
// size a source lists it at (a body longer than that cannot match, so its
// transfer ends there rather than at the cap, and the package is `pastListedSize`).
struct PackageTransfer {
  std::string address;
  std::vector<std::string> headers, originHeaders;  // as DownloadRequest takes them
  std::string savedName;                            // made safe as a file name; downloadedPackageName when empty
  std::optional<std::uint64_t> listedSize;
  Spool spool = Spool::readable;
};
std::vector<Outcome<DownloadedPackage>> downloadPackages(const std::vector<PackageTransfer>& transfers,
                                                         const std::filesystem::path& folder,
                                                         const DownloadSettings& settings = packageDownloads());

}  // namespace feedsmith
