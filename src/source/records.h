// The source records: what a Korvane source says, as plain values.
//
// These structs are the one definition of the source file format. They are
// only ever encoded, into a JSON document (util/json/); an existing file is
// edited as such a document, never read back into records, so members we do not
// know survive an update.
// Addresses are held as the text that passed the URL check, unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

struct Screenshot {
  std::string imageURL;
  std::optional<double> width;
  std::optional<double> height;

  static constexpr std::array<std::string_view, 3> CodingKeys = {"imageURL", "width", "height"};
};

// The two lists of an app's screenshots kept per device.
struct ScreenshotDevices {
  static constexpr std::array<std::string_view, 2> CodingKeys = {"iphone", "ipad"};
};

struct Permission {
  std::string name;
  std::optional<std::string> description;
};

struct AppPermissions {
  std::vector<Permission> entitlements;
  std::vector<Permission> privacy;

  static constexpr std::array<std::string_view, 2> CodingKeys = {"entitlements", "privacy"};
};

struct AppVersion {
  std::string version;
  std::optional<std::string> buildVersion;
  std::string date;
  std::optional<std::string> localizedDescription;
  std::string downloadURL;
  std::int64_t size = 0;
  std::optional<std::string> sha256;
  std::optional<std::string> minOSVersion;

  static constexpr std::array<std::string_view, 8> CodingKeys = {
      "version", "buildVersion", "date", "localizedDescription", "downloadURL", "size", "sha256", "minOSVersion"};
};

struct App {
  std::string name;
  std::string bundleIdentifier;
  std::string iconURL;
  std::string developerName;
  std::string localizedDescription;
  std::optional<std::string> subtitle;
  std::optional<std::string> tintColor;
  std::optional<std::string> category;
  AppPermissions permissions;
  std::vector<AppVersion> versions;
  std::vector<Screenshot> screenshots;  // the iPhone list, or the one plain list
  // With an iPad list, the screenshots are written per device.
  std::optional<std::vector<Screenshot>> ipadScreenshots;

  static constexpr std::array<std::string_view, 11> CodingKeys = {
      "name",      "bundleIdentifier", "developerName", "subtitle", "localizedDescription", "iconURL",
      "tintColor", "category",         "screenshots",   "versions", "appPermissions"};
};

// An entry of the source's news: what clients show on its page, and may notify of.
struct NewsEntry {
  std::string identifier;  // unique within the source
  std::string title;
  std::string caption;
  std::string date;
  std::optional<std::string> tintColor;
  std::optional<std::string> imageURL;
  std::optional<std::string> url;
  std::optional<std::string> appID;  // the bundle identifier of a listed app
  bool notify = false;

  static constexpr std::array<std::string_view, 9> CodingKeys = {"identifier", "title", "caption", "date",  "tintColor",
                                                                 "imageURL",   "url",   "appID",   "notify"};
};

struct Source {
  std::string name;
  std::optional<std::string> identifier;
  std::optional<std::string> subtitle;
  std::optional<std::string> description;
  std::optional<std::string> website;
  std::optional<std::string> iconURL;
  std::optional<std::string> headerURL;
  std::optional<std::string> tintColor;
  std::vector<App> apps;
  std::vector<std::string> featuredApps;  // bundle identifiers of listed apps; written only when not empty
  std::vector<NewsEntry> news;            // written only when not empty

  static constexpr std::array<std::string_view, 11> CodingKeys = {"name",    "identifier",   "subtitle",  "description",
                                                                  "website", "iconURL",      "headerURL", "tintColor",
                                                                  "apps",    "featuredApps", "news"};
};

// The JSON value of each record, stored in `document`. Throws DocumentError for a width or height that is not
// finite.
json::Value encode(json::Document& document, const Screenshot& screenshot);
json::Value encode(json::Document& document, const AppPermissions& permissions);
json::Value encode(json::Document& document, const AppVersion& version);
json::Value encode(json::Document& document, const App& app);
// An app's "screenshots": the plain list, or, with an iPad list, the object of
// the device lists (an empty iPhone list is left out).
json::Value encodeScreenshots(json::Document& document, const std::vector<Screenshot>& iphone,
                              const std::optional<std::vector<Screenshot>>& ipad);
json::Value encode(json::Document& document, const NewsEntry& entry);
json::Value encode(json::Document& document, const Source& source);
// A document whose root is `source` encoded.
json::Document encodedDocument(const Source& source);

}  // namespace feedsmith
