// The shared options as the merge and the import need them.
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

AppOptions SourceCommand::appOptions() const {
  AppOptions app;
  app.appName = appName;
  app.appDeveloper = appDeveloper;
  app.appDescription = appDescription;
  app.appSubtitle = appSubtitle;
  app.appIcon = appIcon;
  app.appTintColor = appTintColor;
  app.appCategory = appCategory;
  app.appScreenshots = appScreenshots;
  app.versionDate = versionDate;
  app.versionDescription = versionDescription;
  app.versionDownloadURL = versionDownloadURL;
  app.sourceNamed = name.has_value();
  return app;
}

}  // namespace feedsmith
