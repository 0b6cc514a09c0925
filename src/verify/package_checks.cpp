// Packages compared with the source; see package_checks.h.
//
// Values are compared only where the source holds them in the right form: a
// missing or malformed member is a finding of the format checks already, and
// saying again that it does not match the package would only repeat it.
#include "verify/package_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "bundle/application.h"
#include "import/import_app.h"
#include "source/document.h"
#include "source/listing.h"
#include "source/number_text.h"
#include "util/json/document.h"
#include "util/json/value.h"
#include "verify/checks.h"

namespace feedsmith {
namespace {

// What the source must say about a package: its identity and the entries the import writes for it.
struct PackageFacts {
  std::string label;  // how findings name the package: its file name, or its address
  std::string bundleIdentifier;
  std::string version;
  std::string buildVersion;
  json::Document encoded;    // what the import writes, which the two values below are of
  json::Value versionEntry;  // "size", "sha256" (absent when unreadable), "minOSVersion"
  json::Value permissions;   // "appPermissions": "entitlements" and "privacy"
};

// Where a source lists a package: the indices of its app and its version.
struct ListedPlace {
  std::optional<std::size_t> app;
  std::optional<std::size_t> version;
};

std::string versionAndBuild(const std::string& version, const std::string& build) {
  return build.empty() ? version : version + " (" + build + ")";
}

class Comparison {
 public:
  Comparison(const PackageFacts& package, const json::Value& app, std::string appPointer)
      : package_(package), app_(app), appPointer_(std::move(appPointer)) {}

  std::vector<Finding> findings;

  // Every message of a comparison names the package first.
  void report(Check check, std::string pointer, std::optional<std::string> expected, std::optional<std::string> found) {
    const std::optional<std::string_view> id = textMember(app_, member::bundleIdentifier);
    findings.push_back(finding(check, std::move(pointer), id ? std::optional<std::string>(*id) : std::nullopt,
                               {package_.label}, std::move(expected), std::move(found)));
  }

  // False when the entries are not the package's app and version; nothing else is compared then.
  bool identity(const json::Value& version, const std::string& versionPointer) {
    const std::optional<std::string_view> id = textMember(app_, "bundleIdentifier");
    if (id && *id != package_.bundleIdentifier) {
      report(Check::otherApp, childPointer(appPointer_, "bundleIdentifier"), package_.bundleIdentifier,
             std::string(*id));
      return false;
    }
    const std::optional<std::string_view> listed = textMember(version, "version");
    if (listed && *listed != package_.version) {
      report(Check::otherVersion, childPointer(versionPointer, "version"), package_.version, std::string(*listed));
      return false;
    }
    const std::optional<std::string_view> build = textMember(version, "buildVersion");
    if (build && *build != package_.buildVersion) {
      report(Check::otherBuild, childPointer(versionPointer, "buildVersion"), package_.buildVersion,
             std::string(*build));
      return false;
    }
    return true;
  }

  void versionValues(const json::Value& version, const std::string& versionPointer) {
    if (!version.isObject()) return;
    const json::Value& measured = package_.versionEntry;
    const json::Value measuredSize = *measured.find("size");
    const json::Value* size = version.find("size");
    const std::optional<std::int64_t> listedSize =
        size != nullptr ? integerValue(*size) : std::optional<std::int64_t>();
    if (listedSize && listedSize != integerValue(measuredSize))
      report(Check::sizeDiffers, childPointer(versionPointer, "size"), renderDocument(measuredSize),
             renderDocument(*size));

    const std::optional<std::string_view> sha256 = textMember(version, "sha256");
    const std::optional<std::string_view> digest = textMember(measured, "sha256");
    if (sha256 && digest && *sha256 != *digest)
      report(Check::digestDiffers, childPointer(versionPointer, "sha256"), std::string(*digest), std::string(*sha256));

    const std::optional<std::string_view> minimum = textMember(version, "minOSVersion");
    const std::optional<std::string_view> required = textMember(measured, "minOSVersion");
    if (minimum && required) {
      // 15.0 and 15.0.0 are one version.
      OperatingSystemVersion a = parseOperatingSystemVersion(std::string(*minimum)),
                             b = parseOperatingSystemVersion(std::string(*required));
      if (a.majorVersion != b.majorVersion || a.minorVersion != b.minorVersion || a.patchVersion != b.patchVersion)
        report(Check::minimumOSDiffers, childPointer(versionPointer, "minOSVersion"), std::string(*required),
               std::string(*minimum));
    }
  }

  void permissions() {
    if (!app_.isObject()) return;
    // Clients read a missing declaration, and missing lists in it, as declaring
    // nothing: whatever the package asks for exceeds that. A declaration of the
    // wrong kind is the format checks' finding. What is absent is read as null,
    // which has no members and no elements.
    const json::Value* declared = app_.find("appPermissions");
    if (declared != nullptr && !declared->isNull() && !declared->isObject()) return;
    const json::Value nothing;
    std::string at = childPointer(appPointer_, "appPermissions");
    entitlements(declared == nullptr || declared->isNull() ? nothing : *declared, at);
    privacy(declared == nullptr || declared->isNull() ? nothing : *declared, at);
  }

 private:
  const PackageFacts& package_;
  const json::Value& app_;
  std::string appPointer_;

  void entitlements(const json::Value& declared, const std::string& at) {
    const json::Value* found = declared.find("entitlements");
    if (found != nullptr && !found->isNull() && !found->isArray()) return;
    const json::Value none;
    const json::Value* listed = found == nullptr || found->isNull() ? &none : found;
    std::string pointer = childPointer(at, "entitlements");
    std::set<std::string, std::less<>> inSource, inPackage;
    for (const json::Value& name : listed->elements())
      if (name.isString()) inSource.insert(std::string(name.text()));
    for (const json::Value& entry : package_.permissions.find("entitlements")->elements()) {
      const std::string name(entry.text());
      inPackage.insert(name);
      if (inSource.count(name) == 0) report(Check::entitlementUndeclared, pointer, name, std::nullopt);
    }
    for (std::size_t i = 0; i < listed->size(); ++i) {
      const json::Value& name = (*listed)[i];
      if (name.isString() && inPackage.count(name.text()) == 0)
        report(Check::entitlementMissing, childPointer(pointer, i), std::nullopt, std::string(name.text()));
    }
  }

  void privacy(const json::Value& declared, const std::string& at) {
    const json::Value* found = declared.find("privacy");
    if (found != nullptr && !found->isNull() && !found->isObject()) return;
    const json::Value none;
    const json::Value* listed = found == nullptr || found->isNull() ? &none : found;
    std::string pointer = childPointer(at, "privacy");
    const json::Value& packaged = *package_.permissions.find("privacy");
    for (const json::Member& usage : packaged.members()) {
      const std::string key(usage.key());
      const json::Value* member = listed->find(key);
      if (member == nullptr) {
        report(Check::usageUndeclared, pointer, key, std::nullopt);
      } else if (member->isString() && member->text() != usage.value.text()) {
        report(Check::usageDiffers, childPointer(pointer, key), std::string(usage.value.text()),
               std::string(member->text()));
      }
    }
    for (const json::Member& usage : listed->members())
      if (packaged.find(usage.key()) == nullptr)
        report(Check::usageMissing, childPointer(pointer, usage.key()), std::nullopt, std::string(usage.key()));
  }
};

Finding unreadable(const std::string& pointer, const std::string& label, const std::exception& error) {
  return finding(Check::packageUnreadable, pointer, std::nullopt, {label, error.what()}, std::nullopt, std::nullopt);
}

std::string labelOf(const std::filesystem::path& ipaPath, const std::optional<std::string>& label) {
  return label ? *label : ipaPath.filename().string();
}

std::string labelOf(const PackageLocation& package) {
  return package.remote() ? package.shown() : package.file.filename().string();
}

// Reads the package (downloaded first when it is an address and not `fetched` already, into a folder
// the import removes); `label` defaults to its file name or shown address.
// Throws the import's errors.
PackageFacts readPackageFacts(const PackageLocation& package, const std::optional<std::string>& label = {},
                              const DownloadedPackage* fetched = nullptr) {
  // A given icon spares the placeholder address, whose failure would say nothing about the package;
  // with no screenshot addresses, nothing is fetched.
  AppOptions options;
  options.appIcon = "icon";
  auto [app, application] = importApp(options, package, packageDownloads(), fetched);

  PackageFacts facts;
  facts.label = label ? *label : labelOf(package);
  facts.bundleIdentifier = app.bundleIdentifier;
  facts.version = application.version();
  facts.buildVersion = application.buildVersion();
  facts.versionEntry = encode(facts.encoded, app.versions.front());
  facts.permissions = encode(facts.encoded, app.permissions);
  return facts;
}

// Where the source lists the package, by the listing's rule; damaged members are findings of the format checks.
ListedPlace findListed(const json::Value& document, const PackageFacts& package) {
  ListedPlace place;
  if (!document.isObject()) return place;
  const json::Value* apps = document.find(member::apps);
  if (apps == nullptr) return place;
  place.app = findApp(*apps, package.bundleIdentifier, Damaged::skipped);
  if (!place.app) return place;
  const json::Value& app = (*apps)[*place.app];
  const json::Value* versions = app.find(member::versions);
  if (versions == nullptr) return place;
  place.version =
      findVersion(*versions, package.version, package.buildVersion, package.bundleIdentifier, Damaged::skipped);
  return place;
}

// The package compared with an app entry and one of its versions, found at the
// given JSON pointers: a different app, version or build, size, digest or
// minimum OS is an error; so is an entitlement or usage description the
// package has and the app does not declare. One the app declares and the
// package lacks, or a different usage description, is a warning.
std::vector<Finding> comparePackage(const PackageFacts& package, const json::Value& app, const std::string& appPointer,
                                    const json::Value& version, const std::string& versionPointer) {
  Comparison comparison(package, app, appPointer);
  if (comparison.identity(version, versionPointer)) {
    comparison.versionValues(version, versionPointer);
    comparison.permissions();
  }
  return std::move(comparison.findings);
}

}  // namespace

std::vector<Finding> verifyPackageEntries(const std::filesystem::path& ipaPath, const json::Value& app,
                                          const std::string& appPointer, const json::Value& version,
                                          const std::string& versionPointer, const std::optional<std::string>& label) {
  try {
    PackageFacts package = readPackageFacts(ipaPath, label);
    return comparePackage(package, app, appPointer, version, versionPointer);
  } catch (const std::exception& error) {
    return {unreadable(versionPointer, labelOf(ipaPath, label), error)};
  }
}

std::vector<Finding> verifyPackageEntries(const DownloadedPackage& package, const std::string& address,
                                          const json::Value& app, const std::string& appPointer,
                                          const json::Value& version, const std::string& versionPointer) {
  const PackageLocation location = PackageLocation::at(address);
  try {
    PackageFacts facts = readPackageFacts(location, std::nullopt, &package);
    return comparePackage(facts, app, appPointer, version, versionPointer);
  } catch (const std::exception& error) {
    return {unreadable(versionPointer, labelOf(location), error)};
  }
}

std::vector<Finding> verifyPackage(const json::Value& document, const PackageLocation& location) {
  PackageFacts package;
  try {
    package = readPackageFacts(location);
  } catch (const std::exception& error) {
    return {unreadable("", labelOf(location), error)};
  }

  ListedPlace place = findListed(document, package);
  if (!place.app)
    return {finding(Check::appNotListed, "/apps", package.bundleIdentifier, {package.label}, package.bundleIdentifier,
                    std::nullopt)};
  std::string appPointer = childPointer("/apps", *place.app);
  if (!place.version)
    return {finding(Check::versionNotListed, childPointer(appPointer, "versions"), package.bundleIdentifier,
                    {package.label}, versionAndBuild(package.version, package.buildVersion), std::nullopt)};

  const json::Value& app = (*document.find(member::apps))[*place.app];
  std::string versionPointer = childPointer(childPointer(appPointer, "versions"), *place.version);
  return comparePackage(package, app, appPointer, (*app.find(member::versions))[*place.version], versionPointer);
}

}  // namespace feedsmith
