// The app step of the source operation: put the imported app into the source,
// name the source after it when the user gave no name, and derive the file name
// that `new` writes to when it was given no output location.
#include "import/app_step.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "import/import_app.h"
#include "net/address.h"
#include "net/download_policy.h"
#include "util/unicode.h"

namespace feedsmith {

std::string derivedFileName(const std::string& appName) {
  // Every space separator and tab becomes "_" on its own, so two spaces give two
  // underscores; line breaks are kept, as they do not separate words here.
  std::u32string scalars = unicode::decode(unicode::toLower(appName));
  for (char32_t& c : scalars) {
    if (c == U'\t' || c == U'/' || unicode::isSpaceSeparator(c)) c = U'_';
  }
  return unicode::encode(scalars) + "_source.json";
}

namespace {

// "tvOS" for "AppleTVOS": the platform names a publisher knows.
std::string platformName(const std::string& platform) {
  static const std::pair<const char*, const char*> names[] = {
      {"AppleTVOS", "tvOS"},         {"AppleTVSimulator", "tvOS"},
      {"MacOSX", "macOS"},           {"WatchOS", "watchOS"},
      {"WatchSimulator", "watchOS"}, {"XROS", "visionOS"},
      {"XRSimulator", "visionOS"},   {"iPhoneSimulator", "the iOS Simulator"}};
  for (auto [key, name] : names)
    if (platform == key) return name;
  return platform;
}

// A warning when the package lists platforms and iOS is not one of them.
std::optional<std::string> platformWarning(const SLWApplication& application) {
  std::vector<std::string> platforms = application.supportedPlatforms();
  if (platforms.empty() || std::find(platforms.begin(), platforms.end(), "iPhoneOS") != platforms.end())
    return std::nullopt;
  std::vector<std::string> shown;
  std::string names;
  for (const std::string& platform : platforms) {
    std::string name = platformName(platform);
    if (std::find(shown.begin(), shown.end(), name) != shown.end()) continue;  // a device and its simulator
    shown.push_back(name);
    names += (names.empty() ? "" : ", ") + name;
  }
  return "\u26A0\uFE0F The package is built for " + names + ", not iOS: Korvane clients install iOS apps.";
}

std::string withoutCredentialsNotice(std::string_view what, const std::string& written) {
  return "\u26A0\uFE0F The credentials in the " + std::string(what) +
         " address were used for its download only; the source carries " + written + ".";
}

}  // namespace

AddedApp addImportedApp(Source& source, const AppOptions& options, const PackageLocation& package,
                        const DownloadedPackage* fetched) {
  auto [app, application] = importApp(options, package, packageDownloads(), fetched);
  AddedApp added{derivedFileName(app.name), application.name(), application.version(), application.buildVersion(), {}};
  if (std::optional<std::string> warning = platformWarning(application)) added.notices.push_back(*warning);
  if (package.remote() && !options.versionDownloadURL && hasCredentials(package.address))
    added.notices.push_back(withoutCredentialsNotice("package", withoutCredentials(package.address)));
  for (const std::vector<std::string>* list : {&options.appScreenshots, &options.appIpadScreenshots})
    for (const std::string& address : *list)
      if (hasCredentials(address))
        added.notices.push_back(withoutCredentialsNotice("screenshot", withoutCredentials(address)));
  if (!options.sourceNamed) source.name = app.name + " Source";
  source.apps.push_back(std::move(app));
  return added;
}

}  // namespace feedsmith
