// Which shared options were given, as the merge needs to know.
#include "cli/options.h"

namespace feedsmith {

MergeOptions SourceCommand::mergeOptions() const {
  MergeOptions given;
  given.name = name.has_value();
  given.appName = appName.has_value();
  given.appDeveloper = appDeveloper.has_value();
  given.appSubtitle = appSubtitle.has_value();
  given.appDescription = appDescription.has_value();
  given.appIcon = appIcon.has_value();
  given.appTintColor = appTintColor.has_value();
  given.appCategory = appCategory.has_value();
  given.versionDate = versionDate.has_value();
  given.versionDescription = versionDescription.has_value();
  given.versionDownloadURL = versionDownloadURL.has_value();
  return given;
}

}  // namespace feedsmith
