// Unpacking the few files of an .ipa that the reader needs.
//
// Packages of several gigabytes are common, and most of their bytes are
// resources we never look at, so nothing is unpacked wholesale. For the app
// bundle and each extension one level down we write its Info.plist, its main
// executable (only the parts the signature readers read, see unzip_executable.h), its embedded.mobileprovision and,
// only when the Info.plist names an accent colour, its Assets.car; beside the app bundle, the package's
// iTunesMetadata.plist when it has one (unpacked_entries.h names these parts, and says which a download may
// leave out). Every path we create is built from names
// we checked, inside folders of mode 0700 opened without following links, and
// every file is created exclusively.
#include "bundle/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bundle/bundle_names.h"
#include "bundle/unzip_catalog.h"
#include "bundle/unpacked_entries.h"
#include "bundle/unzip_executable.h"
#include "formats/plist/plist.h"
#include "formats/signature/provisioning_profile.h"
#include "formats/zip/zip_archive.h"
#include "util/errors.h"
#include "util/file_io.h"

namespace feedsmith {
namespace {

FileError fileError(const std::string& what, const std::string& name, int error = errno) {
  return FileError("Could not " + what + " \"" + name + "\" while unpacking the .ipa: " + std::strerror(error) + ".");
}

// Creates the folder `name` (mode 0700) inside `parent` and opens it without following a link.
FileDescriptor makeFolder(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) throw fileError("create the folder", name);
  FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) throw fileError("open the folder", name);
  return folder;
}

// The bundle names `X` for which `<prefix>X<suffix>/Info.plist` is a file entry, sorted by name.
std::set<std::string> bundlesUnder(const ZipArchive& archive, std::string_view prefix, std::string_view suffix) {
  std::set<std::string> found;
  for (std::size_t i = 0; i < archive.entryCount(); ++i) {
    std::string_view name = archive.name(i);
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || rest.substr(slash + 1) != kInfoPlistName) continue;
    std::string_view folder = rest.substr(0, slash);
    if (!isBundleFolder(folder, suffix)) continue;
    if (archive.hasFile(name)) found.emplace(folder);
  }
  return found;
}

class Unpacker {
 public:
  explicit Unpacker(ZipArchive& archive) : archive_(archive) {}

  // Writes `entry` to the new file `fileName` in `folder`; false when that name is already taken
  // there (an executable called "Info.plist" is the Info.plist we already wrote). An executable
  // keeps only what its readers read, at its offsets, and so does a deflated catalogue.
  // `maxBytes` is what the file's reader takes: more is refused before it is inflated.
  // `unpack`, when given, writes the file instead of a plain copy.
  bool extract(const std::string& entry, int folder, const std::string& fileName, std::uint64_t maxBytes,
               const std::function<void(const std::string&, int)>& unpack = nullptr) {
    FileDescriptor file(::openat(folder, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
      if (errno == EEXIST) return false;
      throw fileError("create", fileName);
    }
    if (unpack) unpack(entry, file.get());
    else archive_.extract(entry, file.get(), maxBytes);
    // Closed here, so that a write error reported only at close is not lost.
    if (int error = file.close()) throw fileError("write", fileName, error);
    return true;
  }

  // The bundle whose entries start with `prefix` ("Payload/A.app/"), into `folder`.
  void unpackBundle(const std::string& prefix, int folder) {
    const std::string infoEntry = prefix + std::string(kInfoPlistName);
    extract(infoEntry, folder, std::string(kInfoPlistName), kMaxPlistBytes);
    std::optional<PlistDictionary> info = readInfo(folder);

    if (info) {
      std::optional<std::string> executable = info->string("CFBundleExecutable");
      // A name with '/' or ".." would point outside the bundle: then there is no executable.
      if (executable && isPlainFileName(*executable) && archive_.hasFile(prefix + *executable))
        extract(prefix + *executable, folder, *executable, kMaxExtractedBytes,
                [this](const std::string& entry, int fd) { unpackExecutable(archive_, entry, fd); });
    }
    if (archive_.hasFile(prefix + std::string(kProfileName)))
      extract(prefix + std::string(kProfileName), folder, std::string(kProfileName), kMaxProfileBytes);
    // Catalogues can be hundreds of megabytes; we only need one when there is an accent colour to look up,
    // and of a deflated one only what that lookup reads (see unzip_catalog.h).
    std::optional<std::string> accentColor = info ? info->string("NSAccentColorName") : std::nullopt;
    if (accentColor && archive_.hasFile(prefix + std::string(kAssetCatalogName)))
      extract(prefix + std::string(kAssetCatalogName), folder, std::string(kAssetCatalogName), kMaxExtractedBytes,
              [&](const std::string& entry, int fd) {
                unpackCatalog(archive_, entry, fd, *accentColor, kMaxExtractedBytes);
              });
  }

 private:
  std::optional<PlistDictionary> readInfo(int folder) {
    // Read back through the folder we wrote it into, so the path cannot be redirected.
    FileDescriptor file(::openat(folder, std::string(kInfoPlistName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return std::nullopt;
    try {
      PlistValue value = readPlistFile("/dev/fd/" + std::to_string(file.get()));
      if (const PlistDictionary* dict = value.asDictionary()) return *dict;
    } catch (const Error&) {
      // A damaged Info.plist is the bundle reader's business; unpacking goes on without it.
    }
    return std::nullopt;
  }

  ZipArchive& archive_;
};

}  // namespace

std::filesystem::path unzipAppBundle(const std::filesystem::path& ipaPath, const std::filesystem::path& directory,
                                     std::optional<ByteRanges> kept) {
  ZipArchive archive(ipaPath, std::move(kept));

  // An .ipa normally holds one app. With several we take the first by name, so
  // the choice does not depend on the order in which a tool wrote the entries.
  std::set<std::string> apps = bundlesUnder(archive, kPayloadFolder, kAppSuffix);
  if (apps.empty()) throw ArchiveError("The .ipa does not contain an app bundle.");
  const std::string& appName = *apps.begin();
  const std::string appPrefix = std::string(kPayloadFolder) + appName + "/";

  FileDescriptor root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) throw fileError("open the folder", directory.string());
  FileDescriptor app = makeFolder(root.get(), appName);

  Unpacker unpacker(archive);
  unpacker.unpackBundle(appPrefix, app.get());
  // Beside the bundle: its folder name ends in ".app", so the two cannot clash.
  const std::string metadata(kITunesMetadataFileName);
  if (archive.hasFile(metadata)) unpacker.extract(metadata, root.get(), metadata, kMaxPlistBytes);
  for (std::string_view extensionFolder : kExtensionFolders) {
    const std::string folderPrefix = appPrefix + std::string(extensionFolder) + "/";
    std::set<std::string> extensions = bundlesUnder(archive, folderPrefix, kExtensionSuffix);
    if (extensions.empty()) continue;
    FileDescriptor folder = makeFolder(app.get(), std::string(extensionFolder));
    for (const std::string& extension : extensions) {
      FileDescriptor bundle = makeFolder(folder.get(), extension);
      unpacker.unpackBundle(folderPrefix + extension + "/", bundle.get());
    }
  }
  return directory / appName;
}

}  // namespace feedsmith
