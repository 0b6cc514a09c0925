// The packages of one run: every --ipa in the order given, a folder standing
// for every .ipa in it, and the packages at addresses fetched together before
// the first is imported, so that their transfers overlap.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/package_location.h"
#include "import/remote_package.h"
#include "util/temp_dir.h"

namespace feedsmith {

// `given` with each folder replaced by the .ipa files in it (".ipa" in any
// case, hidden files left out), sorted by name byte for byte. Addresses and
// paths that are no folder stay as they are; the import reports those that
// are not packages. Throws FileError for a folder that cannot be read or holds
// no .ipa.
std::vector<PackageLocation> expandPackageFolders(const std::vector<PackageLocation>& given);

// The name a package is published under: its file's name, or for an address
// the last segment of its path, decoded.
std::string packageFileName(const PackageLocation& package);

// The packages at addresses, downloaded at once (within the downloader's
// transfer limit, under one progress line) when a run has several; a run with
// one leaves it to the import, whose progress line names the package. The
// files stay until the object goes.
class FetchedPackages {
 public:
  // Throws the first failure, in the order given, once every transfer has ended.
  explicit FetchedPackages(const std::vector<PackageLocation>& packages);

  // The fetched file of packages[index]; null when it is left to the import.
  const DownloadedPackage* of(std::size_t index) const;

 private:
  std::unique_ptr<TemporaryDirectory> folder_;
  std::vector<std::optional<DownloadedPackage>> fetched_;
};

}  // namespace feedsmith
