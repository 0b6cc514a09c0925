// Turning an .ipa and the app options into one App with one version.
#pragma once

#include <filesystem>
#include <utility>

#include "bundle/application.h"
#include "import/app_options.h"
#include "source/records.h"

namespace feedsmith {

// Unpacks the .ipa into a temporary folder of its own, reads everything the app
// entry needs and removes the folder again on every exit. Throws the error of
// the step that failed; UsageError when the package is not the app the options name.
std::pair<App, SLWApplication> importApp(const AppOptions& options, const std::filesystem::path& ipaPath);

}  // namespace feedsmith
