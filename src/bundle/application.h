// SLWApplication: an app bundle unpacked on disk, and what we read from it.
//
// The import opens the bundle that `unzipAppBundle` extracted and asks it for
// names, versions, the minimum OS, entitlements, extensions, the Info.plist,
// the provisioning profile and the code-signing requirement text. `name`,
// `version` and `buildVersion` are copied at open time, so they stay readable
// after the temporary folder has been removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/plist/plist.h"
#include "formats/signature/provisioning_profile.h"
#include "formats/signature/signer_certificate.h"

namespace feedsmith {

struct OperatingSystemVersion {
  std::int64_t majorVersion = 0;
  std::int64_t minorVersion = 0;
  std::int64_t patchVersion = 0;
};

// "14.2" -> {14, 2, 0}; text that is not a version gives {0, 0, 0}.
OperatingSystemVersion parseOperatingSystemVersion(const std::string& text);
// The three numbers joined by periods: "14.0.0".
std::string NSStringFromOperatingSystemVersion(const OperatingSystemVersion& version);

// The entitlement keys that signed apps use.
inline constexpr const char* SLWEntitlementApplicationIdentifier = "application-identifier";
inline constexpr const char* SLWEntitlementTeamIdentifier = "com.apple.developer.team-identifier";
inline constexpr const char* SLWEntitlementGetTaskAllow = "get-task-allow";

class SLWApplication {
 public:
  // The bundle at `bundlePath`, or nothing when no bundle can be read there
  // (no readable Info.plist dictionary, or no CFBundleIdentifier text).
  static std::optional<SLWApplication> open(const std::filesystem::path& bundlePath);

  const std::string& bundleIdentifier() const { return bundleIdentifier_; }
  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }
  const std::string& buildVersion() const { return buildVersion_; }
  OperatingSystemVersion minimumiOSVersion() const { return minimumiOSVersion_; }
  const std::filesystem::path& bundlePath() const { return bundlePath_; }
  const std::optional<PlistDictionary>& infoDictionary() const { return infoDictionary_; }

  // CFBundleSupportedPlatforms' texts ("iPhoneOS", "AppleTVOS", "MacOSX", ...);
  // empty when the Info.plist lists none.
  std::vector<std::string> supportedPlatforms() const;

  // Read from disk on each call, while the bundle is still there.
  std::optional<ProvisioningProfile> provisioningProfile() const;
  PlistDictionary entitlements() const;
  std::vector<SLWApplication> appExtensions() const;

 private:
  std::filesystem::path bundlePath_;
  std::string bundleIdentifier_, name_, version_, buildVersion_;
  OperatingSystemVersion minimumiOSVersion_;
  std::optional<PlistDictionary> infoDictionary_;
};

// The code-signing requirements of the bundle at `bundlePath`, decompiled to
// requirement-language text; empty when the bundle has no readable signature.
std::string codeSigningRequirements(const std::filesystem::path& bundlePath);

// The subject of the certificate that signed the bundle's main executable; nothing
// when it has no CMS signature (ad-hoc, linker-signed, unsigned) or it is unreadable.
std::optional<CertificateSubject> codeSigningSubject(const std::filesystem::path& bundlePath);

// The package's iTunesMetadata.plist (App Store copies carry one at the archive's
// root), which unzipAppBundle writes beside the app bundle; nothing when there is
// none or it is not a readable dictionary.
std::optional<PlistDictionary> iTunesMetadata(const std::filesystem::path& bundlePath);

}  // namespace feedsmith
