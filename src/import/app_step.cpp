// The app step of the source operation: put the imported app into the source,
// name the source after it when the user gave no name, and derive the file name
// that `new` writes to when it was given no output location.
#include "import/app_step.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "import/import_app.h"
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

AddedApp addImportedApp(Source& source, const AppOptions& options, const PackageLocation& package) {
  auto [app, application] = importApp(options, package);
  AddedApp added{derivedFileName(app.name), application.name(), application.version(), application.buildVersion()};
  if (!options.sourceNamed) source.name = app.name + " Source";
  source.apps.push_back(std::move(app));
  return added;
}

}  // namespace feedsmith
