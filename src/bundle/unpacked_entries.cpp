// The entries the unpacking may read, by name; see unpacked_entries.h.
#include "bundle/unpacked_entries.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "bundle/bundle_names.h"

namespace feedsmith {
namespace {

// A file directly in a bundle's folder that the unpacking may read: one of its
// fixed names, or one that could be the executable. Executables have no
// extension in practice, so a dot after the first character says it is a
// resource ("Payload.bin", "Icon.png"); CFBundleExecutable may still hold one,
// which is the whole package's to answer.
bool mayBeBundleFile(std::string_view file) {
  if (file == kInfoPlistName || file == kProfileName || file == kAssetCatalogName) return true;
  return isPlainFileName(file) && file.find('.', 1) == std::string_view::npos;
}

// The first component of `path` and what follows its slash; nothing to follow when it has no slash.
std::pair<std::string_view, std::string_view> firstComponent(std::string_view path) {
  const std::size_t slash = path.find('/');
  if (slash == std::string_view::npos) return {path, {}};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

bool isBundleFolder(std::string_view folder, std::string_view suffix) {
  return folder.size() > suffix.size() && folder.ends_with(suffix) && isPlainFileName(folder);
}

bool mayBeUnpacked(std::string_view entryName) {
  if (entryName == kITunesMetadataFileName) return true;
  if (!entryName.starts_with(kPayloadFolder)) return false;
  const std::string_view inPayload = entryName.substr(kPayloadFolder.size());
  const std::size_t appSlash = inPayload.find('/');
  if (appSlash == std::string_view::npos || !isBundleFolder(inPayload.substr(0, appSlash), kAppSuffix)) return false;
  const std::string_view inApp = inPayload.substr(appSlash + 1);
  if (inApp.find('/') == std::string_view::npos) return mayBeBundleFile(inApp);

  const auto [folder, inFolder] = firstComponent(inApp);
  bool extensionFolder = false;
  for (std::string_view name : kExtensionFolders) extensionFolder = extensionFolder || folder == name;
  if (!extensionFolder) return false;
  const auto [extension, inExtension] = firstComponent(inFolder);
  return isBundleFolder(extension, kExtensionSuffix) && !inExtension.empty() &&
         inExtension.find('/') == std::string_view::npos && mayBeBundleFile(inExtension);
}

}  // namespace feedsmith
