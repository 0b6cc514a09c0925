// Turning an .ipa and the app options into one App with one version.
#pragma once

#include <filesystem>
#include <utility>

#include "bundle/application.h"
#include "import/app_options.h"
#include "import/package_location.h"
#include "import/remote_package.h"
#include "net/downloader.h"
#include "source/records.h"

namespace feedsmith {

// Unpacks the .ipa into a temporary folder of its own, reads everything the app
// entry needs and removes the folder again on every exit. A package at a web
// address is first downloaded into that folder (under `downloads`); its
// address is then the version's download address unless one was given.
// Throws the error of the step that failed; UsageError when the package is not
// the app the options name. A package at an address that was already fetched
// (`fetched`, with the others of its run) is imported from that file instead.
std::pair<App, SLWApplication> importApp(const AppOptions& options, const PackageLocation& package,
                                         const DownloadSettings& downloads = packageDownloads(),
                                         const DownloadedPackage* fetched = nullptr);

}  // namespace feedsmith
