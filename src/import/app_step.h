// The app step of the source operation: import the app, add it to the source,
// name the source after it and derive the default file name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "import/app_options.h"
#include "import/package_location.h"
#include "import/remote_package.h"
#include "source/records.h"

namespace feedsmith {

// The file name derived from an app's name: "My Cool App" -> "my_cool_app_source.json".
std::string derivedFileName(const std::string& appName);

struct AddedApp {
  std::string fileName;  // derived from the app's name
  // The bundle's own values, which the outcome lines name.
  std::string bundleName, version, buildVersion;
  // Warnings for standard error: what the source carries differs from what was
  // given, or the package is not what Korvane clients install.
  std::vector<std::string> notices;
};

// Imports the .ipa, appends the app to `source` and renames the source unless
// it was given a name of its own. `fetched` is the package already downloaded
// from its address, if it was.
AddedApp addImportedApp(Source& source, const AppOptions& options, const PackageLocation& package,
                        const DownloadedPackage* fetched = nullptr);

}  // namespace feedsmith
