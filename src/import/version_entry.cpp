// The version entry of an imported .ipa: version text, release date, notes,
// download address, size, digest and minimum OS. Nothing here fails the import;
// each problem is logged and the field keeps its default.
#include "import/version_entry.h"

#include <chrono>

#include "build_settings.h"
#include "media/release_date.h"
#include "util/diagnostic_log.h"

namespace feedsmith {

namespace {

// Characters a path segment may carry as they are (RFC 3986 pchar without "/").
bool isSegmentCharacter(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@':
      return true;
    default:
      return false;
  }
}

std::string escapeSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isSegmentCharacter(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

std::string defaultDownloadURL(const std::filesystem::path& ipaPath) {
  std::string base = settings::kPlaceholderDownloadBase;
  if (base.empty() || base.back() != '/') base.push_back('/');
  return base + escapeSegment(ipaPath.filename().string());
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
  entry.downloadURL = downloadURL;
  entry.minOSVersion = NSStringFromOperatingSystemVersion(application.minimumiOSVersion());
  entry.localizedDescription = versionDescription ? *versionDescription : "Bug fixes and improvements.";

  Measured<std::int64_t> size = measurePackageSize(ipaPath);
  if (size.ok()) {
    entry.size = size.value();
  } else {
    logError(logFormat("Failed to determine .ipa size. %{public}s", {size.failure()}));
  }

  Measured<std::string> sha256 = digest ? digest() : computePackageDigest(ipaPath);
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
