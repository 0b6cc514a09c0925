// SLWApplication: an unpacked bundle's Info.plist values, and the parts read from disk on demand.
#include "bundle/application.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>

#include "bundle/bundle_names.h"
#include "formats/signature/code_signature.h"

namespace feedsmith {
namespace {

// The first of `keys` whose value is non-empty text.
std::optional<std::string> firstText(const PlistDictionary& info, std::initializer_list<const char*> keys) {
  // The order of `keys` is the order of preference. An empty value counts as missing, so an empty
  // CFBundleDisplayName lets CFBundleName answer.
  for (const char* key : keys) {
    std::optional<std::string> value = info.string(key);
    if (value && !value->empty()) return value;
  }
  return std::nullopt;
}

// "Notes.app" -> "Notes"; a trailing separator in the bundle path is ignored.
std::string folderName(const std::filesystem::path& bundlePath) {
  std::filesystem::path p = bundlePath;
  // "x/Notes.app/" has an empty filename, and its parent path is "x/Notes.app". The stem then
  // drops only the last extension, so "My.Notes.app" gives "My.Notes".
  if (!p.has_filename()) p = p.parent_path();
  return p.stem().string();
}

// `open`, `codeSigningRequirements` and `codeSigningSubject` all start here, so they agree on what
// counts as a readable bundle. A plist whose root is not a dictionary gives nothing, just like a
// missing one.
std::optional<PlistDictionary> readInfoDictionary(const std::filesystem::path& bundlePath) {
  try {
    PlistValue value = readPlistFile((bundlePath / "Info.plist").string());
    // `dict` points into `value`, which ends with this block, so the dictionary is returned as a
    // copy.
    if (const PlistDictionary* dict = value.asDictionary()) return *dict;
  } catch (const Error&) {
    // Missing or damaged: there is no bundle to read here.
  }
  return std::nullopt;
}

// The main executable's path, when CFBundleExecutable names a plain file inside the bundle.
std::optional<std::filesystem::path> executablePath(const std::filesystem::path& bundlePath,
                                                    const PlistDictionary& info) {
  std::optional<std::string> name = info.string("CFBundleExecutable");
  // The name comes from the bundle's own plist and must be checked before the join: `/` with an
  // absolute right side drops `bundlePath` altogether, and ".." would climb out of it.
  if (!name || !isPlainFileName(*name)) return std::nullopt;
  return bundlePath / *name;
}

}  // namespace

OperatingSystemVersion parseOperatingSystemVersion(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);

  // Missing components are 0; components past the third are ignored; anything not numeric is no version.
  std::int64_t parts[3] = {0, 0, 0};
  // For "14.2" the first pass reads "14" and cuts the text to "2"; the second finds no period,
  // stores 2 and stops, leaving the third part 0.
  for (std::size_t index = 0;; ++index) {
    std::size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    // This refuses empty text and an empty component, as in "14." or "14..2". It also refuses a
    // minus sign, which `from_chars` would accept. Components past the third are still checked
    // here, so "1.2.3.x" gives {0, 0, 0}.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return {};
    if (index < 3) {
      auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[index]);
      if (ec != std::errc()) return {};  // too large
    }
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return {parts[0], parts[1], parts[2]};
}

std::string NSStringFromOperatingSystemVersion(const OperatingSystemVersion& version) {
  return std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion) + "." +
         std::to_string(version.patchVersion);
}

std::optional<SLWApplication> SLWApplication::open(const std::filesystem::path& bundlePath) {
  std::optional<PlistDictionary> info = readInfoDictionary(bundlePath);
  if (!info) return std::nullopt;
  std::optional<std::string> identifier = info->string("CFBundleIdentifier");
  if (!identifier) return std::nullopt;

  SLWApplication app;
  app.bundlePath_ = bundlePath;
  app.bundleIdentifier_ = *identifier;
  // The folder name is the last resort, used when all three keys are missing, empty or not text.
  app.name_ =
      firstText(*info, {"CFBundleDisplayName", "CFBundleName", "CFBundleExecutable"}).value_or(folderName(bundlePath));
  app.version_ = firstText(*info, {"CFBundleShortVersionString", "CFBundleVersion"}).value_or("");
  // This falls back on `version_`, so it must come after that is set. With only CFBundleVersion
  // "7" both are "7"; with only CFBundleShortVersionString "1.2" both are "1.2"; with neither both
  // are empty.
  app.buildVersion_ = firstText(*info, {"CFBundleVersion"}).value_or(app.version_);
  // A Mac package states its minimum under its own key.
  if (std::optional<std::string> minimum = firstText(*info, {"MinimumOSVersion", "LSMinimumSystemVersion"}))
    app.minimumiOSVersion_ = parseOperatingSystemVersion(*minimum);
  // The move comes last because the lookups above still read `info`.
  app.infoDictionary_ = std::move(info);
  return app;
}

std::vector<std::string> SLWApplication::supportedPlatforms() const {
  std::vector<std::string> platforms;
  if (!infoDictionary_) return platforms;
  const PlistValue* value = infoDictionary_->find("CFBundleSupportedPlatforms");
  const PlistArray* list = value ? value->asArray() : nullptr;
  if (list == nullptr) return platforms;
  // Items that are not text are skipped, and the others keep their order.
  for (const PlistValue& item : *list)
    if (const std::string* text = item.asString()) platforms.push_back(*text);
  return platforms;
}

std::optional<ProvisioningProfile> SLWApplication::provisioningProfile() const {
  return readProvisioningProfile(bundlePath_ / "embedded.mobileprovision");
}

PlistDictionary SLWApplication::entitlements() const {
  if (!infoDictionary_) return {};
  // The path is worked out from the dictionary kept since `open`, but the executable itself is
  // read now, so the bundle must still be on disk.
  std::optional<std::filesystem::path> executable = executablePath(bundlePath_, *infoDictionary_);
  if (!executable) return {};
  return readEntitlements(*executable);
}

std::vector<SLWApplication> SLWApplication::appExtensions() const {
  std::vector<SLWApplication> out;
  for (const char* folder : {"PlugIns", "Extensions"}) {
    std::error_code ec;
    std::filesystem::path dir = bundlePath_ / folder;
    // `symlink_status` does not follow links, so a PlugIns folder that is itself a link is passed
    // over. A missing folder is no directory either and is skipped without an exception.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(dir, ec))) continue;
    std::vector<std::filesystem::path> bundles;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      // `is_directory` follows links, so a linked .appex needs the separate `is_symlink` test to
      // be left out.
      if (entry.path().extension() == ".appex" && entry.is_directory(ec) && !entry.is_symlink(ec))
        bundles.push_back(entry.path());
    }
    std::sort(bundles.begin(), bundles.end());  // a fixed order, whatever the file system lists first
    // An extension that `open` cannot read is dropped and the rest are still returned. Sorting is
    // per folder, so those from PlugIns come before those from Extensions.
    for (const std::filesystem::path& bundle : bundles)
      if (std::optional<SLWApplication> extension = open(bundle)) out.push_back(std::move(*extension));
  }
  return out;
}

std::string codeSigningRequirements(const std::filesystem::path& bundlePath) {
  std::optional<PlistDictionary> info = readInfoDictionary(bundlePath);
  if (!info) return {};
  std::optional<std::filesystem::path> executable = executablePath(bundlePath, *info);
  if (!executable) return {};
  return readRequirementsText(*executable);
}

std::optional<CertificateSubject> codeSigningSubject(const std::filesystem::path& bundlePath) {
  std::optional<PlistDictionary> info = readInfoDictionary(bundlePath);
  if (!info) return std::nullopt;
  std::optional<std::filesystem::path> executable = executablePath(bundlePath, *info);
  if (!executable) return std::nullopt;
  return readSignerSubject(*executable);
}

std::optional<PlistDictionary> iTunesMetadata(const std::filesystem::path& bundlePath) {
  std::filesystem::path bundle = bundlePath;
  // Without this, the parent of "x/Notes.app/" would be "x/Notes.app", and the lookup would search
  // inside the bundle instead of beside it.
  if (!bundle.has_filename()) bundle = bundle.parent_path();
  try {
    PlistValue value = readPlistFile((bundle.parent_path() / std::string(kITunesMetadataFileName)).string());
    if (const PlistDictionary* dict = value.asDictionary()) return *dict;
  } catch (const Error&) {
    // Missing or damaged: the package has no metadata to offer.
  }
  return std::nullopt;
}

}  // namespace feedsmith
