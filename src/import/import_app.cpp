// The import: one .ipa and the app options become one App with one version.
//
// The steps run in a fixed order (unpack, open, icon, developer, texts, tint,
// screenshots, permissions, version), and the temporary folder they work in is
// removed on every exit. The package's digest is the slowest part on large
// packages, so it starts on a worker thread before the unpacking and is
// collected when the version entry is built; the entry and the log are the
// same as if it had been computed there. A package fetched from a web address
// was hashed while it arrived, so it needs no second pass. Such a package was
// written without the entries no step reads (import/remote_package.h); when
// the unpacking needs bytes that were left out, it is fetched again whole and
// unpacked from that, which the debug log says.
#include "import/import_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bundle/unzip.h"
#include "formats/zip/archive_file.h"
#include "import/app_tint_color.h"
#include "import/developer_name.h"
#include "import/measured_screenshots.h"
#include "import/permissions.h"
#include "import/remote_package.h"
#include "import/version_entry.h"
#include "media/placeholders.h"
#include "net/address.h"
#include "source/placeholder_texts.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"
#include "util/temp_dir.h"
#include "util/thread_start.h"
#include "util/unicode.h"
#include "util/user_warning.h"
#include "util/visible_text.h"

namespace feedsmith {

namespace {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

std::optional<FileIdentity> identify(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Hashes the package on a worker thread; `collect` gives the result for the
// file as it is when asked, hashing again if it changed meanwhile. Without a
// thread to be had, the hashing waits for `collect` and runs there. A small
// package is hashed apart too: its hashing takes little, but the worker is
// also the first to start libcrypto (its configuration and default provider,
// most of the digest's cost there), which then overlaps the unpacking.
class BackgroundDigest {
 public:
  explicit BackgroundDigest(std::filesystem::path path)
      : path_(std::move(path)),
        before_(identify(path_)),
        // A large package takes a while to read; after a second the reading shows.
        progress_({"Reading", path_.filename().string()}, std::chrono::seconds(1), STDERR_FILENO) {
    startLibcryptoForRun();
    try {
      worker_ = startThread([this] { result_.emplace(computePackageDigest(path_, &cancelled_, &progress_)); });
    } catch (const ThreadStartError&) {
    }
  }
  ~BackgroundDigest() {
    cancelled_ = true;
    if (worker_.joinable()) worker_.join();
  }
  BackgroundDigest(const BackgroundDigest&) = delete;
  BackgroundDigest& operator=(const BackgroundDigest&) = delete;

  Outcome<std::string> collect() {
    if (worker_.joinable()) worker_.join();
    else result_.emplace(computePackageDigest(path_, nullptr, &progress_));
    progress_.finish();
    auto after = identify(path_);
    if (before_ && after && *before_ == *after) return *result_;
    return computePackageDigest(path_);
  }

 private:
  std::filesystem::path path_;
  std::optional<FileIdentity> before_;
  ProgressLine progress_;
  std::atomic<bool> cancelled_{false};
  std::optional<Outcome<std::string>> result_;  // set by the worker, read once it has ended
  std::thread worker_;
};

// The bundle unpacked from the package at `ipaPath` into `unpackInto`, opened.
// `downloaded` is how the package came from `address`, when it was fetched.
// NotKeptError when the downloaded package lacks bytes the unpacking reads.
SLWApplication openBundle(const std::filesystem::path& ipaPath, const std::filesystem::path& unpackInto,
                          const std::optional<DownloadedPackage>& downloaded, const std::string& address) {
  std::filesystem::path bundlePath;
  try {
    bundlePath = unzipAppBundle(ipaPath, unpackInto, downloaded ? downloaded->kept : std::nullopt);
  } catch (const ArchiveError&) {
    // A page given instead of the package: the server's own word for what it sent says more.
    if (downloaded)
      if (std::optional<std::string> instead = notAPackage(*downloaded, address)) throw ArchiveError(*instead);
    throw;
  }
  std::optional<SLWApplication> opened = SLWApplication::open(bundlePath);
  if (!opened) {
    throw FileError("The app bundle \"" + bundlePath.filename().string() +
                    "\" could not be opened because there is no such bundle at " + bundlePath.string() + ".");
  }
  return std::move(*opened);
}

// The icon given, else the placeholder the bundle identifier addresses; every entry needs one.
std::string iconAddress(const AppOptions& options, const SLWApplication& application) {
  if (options.appIcon) return *options.appIcon;
  auto placeholder = placeholderImageURL(unicode::toLower(application.bundleIdentifier()), 512, 512);
  if (!placeholder) throw ValidationError("The provided .ipa's bundle identifier is invalid.");
  return *placeholder;
}

// The screenshots given, measured, else the placeholders.
void setScreenshots(App& app, const AppOptions& options, const SLWApplication& application) {
  if (options.appScreenshots.empty() && options.appIpadScreenshots.empty()) {
    app.screenshots = placeholderScreenshots(application.bundleIdentifier());
    // Unlike the icon, which every entry needs, screenshots may be missing: the entry is written without those
    // that the identifier cannot address, and the user told.
    if (app.screenshots.size() < kPlaceholderScreenshotCount)
      warnUser("The bundle identifier " + quotedText(application.bundleIdentifier()) +
               " cannot form every placeholder screenshot address: the app is listed with " +
               std::to_string(app.screenshots.size()) + " of " + std::to_string(kPlaceholderScreenshotCount) + ".");
  } else {
    MeasuredScreenshots measured = measureAppScreenshots(options.appScreenshots, options.appIpadScreenshots);
    app.screenshots = std::move(measured.iphone);
    app.ipadScreenshots = std::move(measured.ipad);
  }
}

// A new empty folder `name` inside the import's temporary folder.
std::filesystem::path newFolder(const TemporaryDirectory& directory, const char* name) {
  std::error_code error;
  std::filesystem::path folder = directory.path() / name;
  if (!std::filesystem::create_directory(folder, error) || error)
    throw FileError("Could not create a temporary folder in \"" + directory.path().string() +
                    "\": " + (error ? error.message() : "it is already there"));
  return folder;
}

// The package at `address` again, every byte written, into a folder of its own, where the spooled copy
// `spooled` left out bytes the unpacking reads: not damage, but a wrong guess (an executable named with a
// dot) or an archive that misled the spool. The spooled copy goes at once when it is the import's `own`;
// one fetched with the others of its run belongs to the run.
DownloadedPackage downloadWhole(const TemporaryDirectory& directory, const std::string& address,
                                const DownloadSettings& downloads, const DownloadedPackage& spooled, bool own,
                                const NotKeptError& notKept) {
  logDebug(
      logFormat("The download of %{public}s left out bytes the unpacking reads (%{public}s); it is "
                "downloaded again, whole.",
                {shownAddress(address), notKept.what()}));
  if (own) {
    std::error_code ignored;
    std::filesystem::remove(spooled.path, ignored);
  }
  return downloadPackage(address, newFolder(directory, "whole-download"), downloads, Spool::whole);
}

}  // namespace

std::pair<App, SLWApplication> importApp(const AppOptions& options, const PackageLocation& package,
                                         const DownloadSettings& downloads, const DownloadedPackage* fetched) {
  TemporaryDirectory directory;

  std::filesystem::path ipaPath = package.file;
  std::filesystem::path unpackInto = directory.path();
  std::optional<DownloadedPackage> downloaded, served;
  std::optional<BackgroundDigest> background;
  if (package.remote() && fetched != nullptr) {
    downloaded = *fetched;
    ipaPath = downloaded->path;
  } else if (package.remote()) {
    // Apart, as the unpacking wants an empty folder.
    const std::filesystem::path into = newFolder(directory, "download");
    unpackInto = newFolder(directory, "bundle");
    downloaded = downloadPackage(package.address, into, downloads);
    ipaPath = downloaded->path;
  } else {
    background.emplace(ipaPath);
  }
  // A release asset fetched beforehand is a file here, but came from a server as the others did.
  std::string fetchedFrom = package.address;
  if (!downloaded && !package.publishedAddress.empty()) {
    fetchedFrom = package.publishedAddress;
    served.emplace();
    served->path = ipaPath;
    served->contentType = package.contentType;
  }

  SLWApplication application = [&] {
    try {
      return openBundle(ipaPath, unpackInto, downloaded ? downloaded : served, fetchedFrom);
    } catch (const NotKeptError& notKept) {
      if (!downloaded) throw;  // only a download has holes
      downloaded = downloadWhole(directory, package.address, downloads, *downloaded, fetched == nullptr, notKept);
      ipaPath = downloaded->path;
      return openBundle(ipaPath, newFolder(directory, "whole-bundle"), downloaded, fetchedFrom);
    }
  }();
  // Checked before the slow steps, so a wrong package is reported at once.
  if (options.bundleIdentifier && *options.bundleIdentifier != application.bundleIdentifier())
    throw UsageError("The package's bundle identifier is \"" + application.bundleIdentifier() + "\", not \"" +
                     *options.bundleIdentifier + "\".");

  std::string derivedDeveloper = resolveDeveloperName(application);

  App app;
  app.name = options.appName ? *options.appName : application.name();
  app.bundleIdentifier = application.bundleIdentifier();
  app.iconURL = iconAddress(options, application);
  app.developerName = options.appDeveloper ? *options.appDeveloper : derivedDeveloper;
  app.localizedDescription = options.appDescription ? *options.appDescription : kPlaceholderAppDescription;
  app.subtitle = options.appSubtitle;
  app.category = options.appCategory;
  app.tintColor = resolveAppTintColor(options.appTintColor, application);

  setScreenshots(app, options, application);

  app.permissions.entitlements = collectEntitlements(application);
  app.permissions.privacy = collectPrivacyDescriptions(application);

  // Release pages redirect to short-lived addresses, so the address as given is the one to publish,
  // less the credentials, which were for this download only.
  std::optional<std::string> downloadURL = options.versionDownloadURL;
  if (!downloadURL && package.remote()) downloadURL = withoutCredentials(package.address);
  // Nothing reads the unpacked bundle from here on, and a local package lies outside the folder: it is
  // removed while the digest's worker may still be hashing, not after.
  if (!downloaded) directory.remove();
  DigestSource digest = [&]() -> Outcome<std::string> {
    if (downloaded) return downloaded->sha256;
    return background->collect();
  };
  app.versions.push_back(
      makeAppVersion(application, ipaPath, options.versionDate, options.versionDescription, downloadURL, digest));

  directory.remove();
  return {std::move(app), std::move(application)};
}

}  // namespace feedsmith
