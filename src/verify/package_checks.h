// Verify against packages: does a source say about an .ipa what the import
// reads from it?
//
// A package is read exactly as `new` and `update` read it (the same import,
// with no screenshots fetched), so a source the tool wrote from a package
// always agrees with that package. The comparison takes the app and version
// entries it is given, so a package from anywhere (a local file, a download
// for the version whose `downloadURL` it came from) is checked the same way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "import/package_location.h"
#include "import/remote_package.h"
#include "util/json/value.h"
#include "verify/finding.h"

namespace feedsmith {

// Reads the package and compares it with the given entries; a package that
// cannot be read is one error finding at `versionPointer`.
std::vector<Finding> verifyPackageEntries(const std::filesystem::path& ipaPath, const json::Value& app,
                                          const std::string& appPointer, const json::Value& version,
                                          const std::string& versionPointer,
                                          const std::optional<std::string>& label = {});
// The same for a package already downloaded from `address`: its digest is the
// one taken as it arrived, and where the download left out bytes the reading
// needs, it is fetched again whole (as the import does). Findings name it by its address.
std::vector<Finding> verifyPackageEntries(const DownloadedPackage& package, const std::string& address,
                                          const json::Value& app, const std::string& appPointer,
                                          const json::Value& version, const std::string& versionPointer);

// Reads the package, a file or an address (downloaded, hashed while it
// arrives and removed afterwards), finds its app and version in `document` and
// compares them. A package that cannot be read or fetched, or whose app or
// version the document does not list, is one error finding.
std::vector<Finding> verifyPackage(const json::Value& document, const PackageLocation& package);

}  // namespace feedsmith
