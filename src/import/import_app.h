// Turning an .ipa and the app options into one App with one version.
#pragma once

#include <filesystem>
#include <utility>

#include "bundle/application.h"
#include "cli/options.h"
#include "document/records.h"

namespace feedsmith {

// Unpacks the .ipa into a temporary folder of its own, reads everything the app
// entry needs and removes the folder again on every exit. Throws the error of
// the step that failed.
std::pair<App, SLWApplication> importApp(const SourceCommand& options, const std::filesystem::path& ipaPath);

}  // namespace feedsmith
