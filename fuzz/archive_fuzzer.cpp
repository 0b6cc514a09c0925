// Fuzz target: unpacking an .ipa with unzipAppBundle, then reading the bundle as the import does.
//
// The reader opens archives by path, so each input is written as a file into
// a scratch folder beside an empty extraction folder. Besides surviving the
// bytes, the reader must keep its promise to hostile packages: nothing appears
// outside the extraction folder, nothing inside it is a link or anything but a
// plain file or folder, and the bundle it returns lies directly inside it.
// An unpacked bundle is then opened and asked for everything an app entry is
// made of (names, developer, tint, permissions), and that entry must render as
// a source document. The scratch folder is emptied after every input and
// removed when the process ends.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bundle/application.h"
#include "bundle/unzip.h"
#include "fuzz_support.h"
#include "import/app_tint_color.h"
#include "import/developer_name.h"
#include "import/permissions.h"
#include "source/document.h"
#include "source/records.h"
#include "util/errors.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratchRoot() {
  static const feedsmith::fuzz::ScratchFolder scratch("feedsmith-archive-fuzz");
  return scratch.path();
}

void checkOnlyPlainFilesUnder(const fs::path& folder) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    fs::file_status status = it->symlink_status();
    FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status), "unpacked something other than files");
  }
  FUZZ_CHECK(!error, "the extraction folder cannot be listed");
}

// What the import reads from an unpacked bundle, put into a source and rendered.
void readLikeTheImport(const fs::path& bundle) {
  std::optional<feedsmith::SLWApplication> application = feedsmith::SLWApplication::open(bundle);
  if (!application) return;
  feedsmith::App app;
  app.name = application->name();
  app.bundleIdentifier = application->bundleIdentifier();
  app.developerName = feedsmith::resolveDeveloperName(*application);
  app.tintColor = feedsmith::resolveAppTintColor(std::nullopt, *application);
  app.permissions.entitlements = feedsmith::collectEntitlements(*application);
  app.permissions.privacy = feedsmith::collectPrivacyDescriptions(*application);
  feedsmith::AppVersion version;
  version.version = application->version();
  version.buildVersion = application->buildVersion();
  version.minOSVersion = feedsmith::NSStringFromOperatingSystemVersion(application->minimumiOSVersion());
  app.versions.push_back(version);
  feedsmith::Source source;
  source.apps.push_back(app);
  feedsmith::renderDocument(feedsmith::encodedDocument(source).root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = scratchRoot();
  const fs::path archive = root / "input.ipa";
  const fs::path out = root / "out";
  {
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) std::abort();
  }
  fs::create_directory(out);

  try {
    fs::path bundle = feedsmith::unzipAppBundle(archive, out);
    FUZZ_CHECK(bundle.parent_path() == out, "the bundle is not directly inside the extraction folder");
    FUZZ_CHECK(fs::is_directory(fs::symlink_status(bundle)), "the returned bundle is not a folder");
    readLikeTheImport(bundle);
  } catch (const feedsmith::Error&) {
    // ArchiveError for what is wrong with the package, FileError for the disk, DocumentError for
    // text that cannot be written: each ends the import through its failure lines.
  }

  for (const fs::directory_entry& entry : fs::directory_iterator(root))
    FUZZ_CHECK(entry.path() == archive || entry.path() == out, "unpacked outside the extraction folder");
  checkOnlyPlainFilesUnder(out);

  // The unpacker makes its folders 0700; removing them needs nothing more.
  fs::remove_all(out);
  fs::remove(archive);
  return 0;
}
