// Fetching an .ipa from where it is hosted, into the import's temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/downloader.h"
#include "util/outcome.h"

namespace feedsmith {

struct DownloadedPackage {
  std::filesystem::path path;
  std::int64_t size = 0;
  std::string sha256;       // computed while the bytes arrived
  std::string contentType;  // what the server said the body is; empty when it did not
};

// For a downloaded body that is no zip archive at all, what the server sent
// instead, named with its address: the message that replaces "The .ipa is not a
// zip archive." when a web page (a download page, a login page) was given as
// the package. None when the body begins as a zip archive does, so that the
// archive's own finding stands.
std::optional<std::string> notAPackage(const DownloadedPackage& package, const std::string& address);

// The name the package is saved under: the address's last path segment,
// percent-decoded, made safe as one file name ("package.ipa" when nothing is left).
std::string downloadedPackageName(const std::string& address);

// Downloads `address` into `folder` (which must exist). Throws NetworkError
// "Failed to download the .ipa at <address>: <reason>." for an error status,
// a transfer that failed or a body cut short, and FileError when the bytes
// cannot be written.
DownloadedPackage downloadPackage(const std::string& address, const std::filesystem::path& folder,
                                  const DownloadSettings& settings = packageDownloads());

// Several at once (at most settings.maxTransfers), each into a folder of its
// own under `folder`; one that fails does not stop the others. In the order given.
std::vector<Outcome<DownloadedPackage>> downloadPackages(const std::vector<std::string>& addresses,
                                                         const std::filesystem::path& folder,
                                                         const DownloadSettings& settings = packageDownloads());

// One package's transfer when it needs more than its address: headers, some
// for the address's origin only (a token), and the name to save it under.
struct PackageTransfer {
  std::string address;
  std::vector<std::string> headers, originHeaders;  // as DownloadRequest takes them
  std::string savedName;                            // made safe as a file name; downloadedPackageName when empty
};
std::vector<Outcome<DownloadedPackage>> downloadPackages(const std::vector<PackageTransfer>& transfers,
                                                         const std::filesystem::path& folder,
                                                         const DownloadSettings& settings = packageDownloads());

}  // namespace feedsmith
