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

#include "source/records.h"
#include "source/verify_finding.h"

namespace feedsmith {

// What the source must say about a package: its identity and the entries the import writes for it.
struct PackageFacts {
  std::string label;  // how findings name the package: its file name, or its address
  std::string bundleIdentifier;
  std::string version;
  std::string buildVersion;
  Json versionEntry;  // "size", "sha256" (absent when unreadable), "minOSVersion"
  Json permissions;   // "appPermissions": "entitlements" and "privacy"
};

// Reads the package at `ipaPath`; `label` defaults to its file name. Throws the import's errors.
PackageFacts readPackageFacts(const std::filesystem::path& ipaPath, std::optional<std::string> label = {});

// The index of the first app listing `bundleIdentifier` and of its version for
// `version` and `build` (an entry without "buildVersion" stands for every
// build; one with the same build is preferred).
struct ListedPlace {
  std::optional<std::size_t> app;
  std::optional<std::size_t> version;
};
ListedPlace findListed(const Json& document, const std::string& bundleIdentifier, const std::string& version,
                       const std::string& build);

// The package compared with an app entry and one of its versions, found at the
// given JSON pointers: a different app, version or build, size, digest or
// minimum OS is an error; so is an entitlement or usage description the
// package has and the app does not declare. One the app declares and the
// package lacks, or a different usage description, is a warning.
std::vector<Finding> comparePackage(const PackageFacts& package, const Json& app, const std::string& appPointer,
                                    const Json& version, const std::string& versionPointer);

// Reads the package and compares it with the given entries; a package that
// cannot be read is one error finding at `versionPointer`.
std::vector<Finding> verifyPackageEntries(const std::filesystem::path& ipaPath, const Json& app,
                                          const std::string& appPointer, const Json& version,
                                          const std::string& versionPointer, std::optional<std::string> label = {});

// Reads the package, finds its app and version in `document` and compares
// them. A package that cannot be read, or whose app or version the document
// does not list, is one error finding.
std::vector<Finding> verifyPackage(const Json& document, const std::filesystem::path& ipaPath);

}  // namespace feedsmith
