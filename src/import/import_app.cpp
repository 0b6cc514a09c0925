// Stand-in for the .ipa import so that the program links while the import is
// being built; the real import replaces this file.
#include "import/import_app.h"

#include "util/errors.h"

namespace feedsmith {

std::pair<App, SLWApplication> importApp(const SourceCommand&, const std::filesystem::path&) {
  throw Error("Importing an .ipa is not available in this build yet.");
}

}  // namespace feedsmith
