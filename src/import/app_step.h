// The app step of the source operation: import the app, add it to the source,
// name the source after it and derive the default file name.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "bundle/application.h"
#include "cli/options.h"
#include "document/records.h"

namespace feedsmith {

// The file name derived from an app's name: "My Cool App" -> "my_cool_app_source.json".
std::string derivedFileName(const std::string& appName);

// Imports the .ipa, appends the app to `source` and renames the source when no
// `name` option was given. Returns the derived file name and the opened bundle.
std::pair<std::string, SLWApplication> addImportedApp(Source& source, const SourceCommand& options,
                                                      const std::filesystem::path& ipaPath);

}  // namespace feedsmith
