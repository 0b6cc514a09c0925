// The import's own options: what the publisher gave for the imported app and
// its version. The command line builds this record; the import never sees the
// command line itself. An option is absent or holds a value; an empty text is
// a value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace feedsmith {

struct AppOptions {
  std::optional<std::string> appName;
  std::optional<std::string> appDeveloper;
  std::optional<std::string> appDescription;
  std::optional<std::string> appSubtitle;
  std::optional<std::string> appIcon;
  std::optional<std::string> appTintColor;
  std::optional<std::string> appCategory;
  std::vector<std::string> appScreenshots;      // the iPhone list, or the plain list
  std::vector<std::string> appIpadScreenshots;  // given, the screenshots are kept per device
  std::optional<std::string> versionDate;
  std::optional<std::string> versionDescription;
  std::optional<std::string> versionDownloadURL;
  // The app the package must be, when the publisher named one.
  std::optional<std::string> bundleIdentifier;
  // The source was given a name of its own, so it is not named after the app.
  bool sourceNamed = false;
};

}  // namespace feedsmith
