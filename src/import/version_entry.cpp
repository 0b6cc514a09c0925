// The version entry of an imported .ipa: version text, build, release date, notes,
// download address, size, digest and minimum OS. Nothing here fails the import;
// each problem is logged and the field keeps its default.
#include "import/version_entry.h"

#include <chrono>
#include <cstdint>

#include "source/placeholder_texts.h"
#include "source/release_date.h"
#include "util/diagnostic_log.h"
#include "util/percent_encoding.h"

namespace feedsmith {

std::string defaultDownloadURL(const std::filesystem::path& ipaPath) {
  return placeholderDownloadPrefix() + percentEncodeSegment(ipaPath.filename().string());
}

AppVersion makeAppVersion(const SLWApplication& application, const std::filesystem::path& ipaPath,
                          const std::optional<std::string>& versionDate,
                          const std::optional<std::string>& versionDescription,
                          const std::optional<std::string>& versionDownloadURL, const DigestSource& digest) {
  std::string downloadURL = versionDownloadURL ? *versionDownloadURL : defaultDownloadURL(ipaPath);

  // The moment is taken before the package is measured.
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  AppVersion entry;
  entry.version = application.version();
  // Clients tell two builds of one version apart by it.
  if (!application.buildVersion().empty()) entry.buildVersion = application.buildVersion();
  entry.downloadURL = downloadURL;
  entry.minOSVersion = NSStringFromOperatingSystemVersion(application.minimumiOSVersion());
  entry.localizedDescription = versionDescription ? *versionDescription : kDefaultVersionDescription;

  Outcome<std::int64_t> size = measurePackageSize(ipaPath);
  if (size.ok()) {
    entry.size = size.value();
  } else {
    logError(logFormat("Failed to determine .ipa size. %{public}s", {size.failure()}));
  }

  Outcome<std::string> sha256 = digest ? digest() : computePackageDigest(ipaPath);
  if (sha256.ok()) {
    entry.sha256 = sha256.value();
  } else {
    logError(logFormat("Failed to calculate SHA256 hash for .ipa. %{public}s", {sha256.failure()}));
  }

  // The moment was taken above; a given date is applied, and logged, only after the measurements.
  entry.date = resolveVersionDate(versionDate, now);
  return entry;
}

}  // namespace feedsmith
