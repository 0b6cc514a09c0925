// The JSON form of each source record.
//
// Each record is encoded directly as a tree with its members in key-table order.
// Which absent optional fields become null and which are left out differs by
// record, and the merge depends on that difference: the null members of an
// encoded `Source` are how it tells an option that was not given.
#include "source/records.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/errors.h"

namespace feedsmith {
namespace {

// A client reads sizes as integers, so an integral measurement is written as
// 1284, never 1284.0. Anything else stays a double.
Json dimension(double value, std::string_view key) {
  if (!std::isfinite(value))
    throw DocumentError("The screenshot's \"" + std::string(key) + "\" is not a finite number and cannot be written.");
  // 2^63 is exactly representable; values at or above it do not fit an int64.
  constexpr double kInt64Bound = 9223372036854775808.0;
  if (std::trunc(value) == value && value >= -kInt64Bound && value < kInt64Bound)
    return Json(static_cast<std::int64_t>(value));
  return Json(value);
}

template <typename T>
Json nullable(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json encode(const Screenshot& screenshot) {
  Json object = Json::object();
  object["imageURL"] = screenshot.imageURL;
  if (screenshot.width) object["width"] = dimension(*screenshot.width, "width");
  if (screenshot.height) object["height"] = dimension(*screenshot.height, "height");
  return object;
}

Json encode(const AppPermissions& permissions) {
  Json entitlements = Json::array();
  for (const Permission& entitlement : permissions.entitlements) entitlements.push_back(entitlement.name);

  // The walk keeps the last word for each name: a later description replaces an
  // earlier one, and a later entry without one removes it. A member keeps the
  // position where it was first set, unless it was removed in between.
  Json privacy = Json::object();
  for (const Permission& usage : permissions.privacy) {
    if (usage.description) privacy[usage.name] = *usage.description;
    else privacy.erase(usage.name);
  }

  Json object = Json::object();
  object["entitlements"] = std::move(entitlements);
  object["privacy"] = std::move(privacy);
  return object;
}

Json encode(const AppVersion& version) {
  Json object = Json::object();
  object["version"] = version.version;
  if (version.buildVersion) object["buildVersion"] = *version.buildVersion;
  object["date"] = version.date;
  if (version.localizedDescription) object["localizedDescription"] = *version.localizedDescription;
  object["downloadURL"] = version.downloadURL;
  object["size"] = version.size;
  if (version.sha256) object["sha256"] = *version.sha256;
  if (version.minOSVersion) object["minOSVersion"] = *version.minOSVersion;
  return object;
}

Json encodeScreenshots(const std::vector<Screenshot>& iphone, const std::optional<std::vector<Screenshot>>& ipad) {
  auto list = [](const std::vector<Screenshot>& screenshots) {
    Json out = Json::array();
    for (const Screenshot& screenshot : screenshots) out.push_back(encode(screenshot));
    return out;
  };
  if (!ipad) return list(iphone);
  Json devices = Json::object();
  if (!iphone.empty()) devices[std::string(ScreenshotDevices::CodingKeys[0])] = list(iphone);
  devices[std::string(ScreenshotDevices::CodingKeys[1])] = list(*ipad);
  return devices;
}

Json encode(const App& app) {
  Json screenshots = encodeScreenshots(app.screenshots, app.ipadScreenshots);
  Json versions = Json::array();
  for (const AppVersion& version : app.versions) versions.push_back(encode(version));

  Json object = Json::object();
  object["name"] = app.name;
  object["bundleIdentifier"] = app.bundleIdentifier;
  object["developerName"] = app.developerName;
  object["subtitle"] = nullable(app.subtitle);
  object["localizedDescription"] = app.localizedDescription;
  object["iconURL"] = app.iconURL;
  object["tintColor"] = nullable(app.tintColor);
  object["category"] = nullable(app.category);
  object["screenshots"] = std::move(screenshots);
  object["versions"] = std::move(versions);
  object["appPermissions"] = encode(app.permissions);
  return object;
}

Json encode(const NewsEntry& entry) {
  Json object = Json::object();
  object["identifier"] = entry.identifier;
  object["title"] = entry.title;
  object["caption"] = entry.caption;
  object["date"] = entry.date;
  if (entry.tintColor) object["tintColor"] = *entry.tintColor;
  if (entry.imageURL) object["imageURL"] = *entry.imageURL;
  if (entry.url) object["url"] = *entry.url;
  if (entry.appID) object["appID"] = *entry.appID;
  object["notify"] = entry.notify;
  return object;
}

Json encode(const Source& source) {
  Json apps = Json::array();
  for (const App& app : source.apps) apps.push_back(encode(app));

  Json object = Json::object();
  object["name"] = source.name;
  object["identifier"] = nullable(source.identifier);
  object["subtitle"] = nullable(source.subtitle);
  object["description"] = nullable(source.description);
  object["website"] = nullable(source.website);
  object["iconURL"] = nullable(source.iconURL);
  object["headerURL"] = nullable(source.headerURL);
  object["tintColor"] = nullable(source.tintColor);
  object["apps"] = std::move(apps);
  if (!source.featuredApps.empty()) object["featuredApps"] = source.featuredApps;
  if (!source.news.empty()) {
    Json news = Json::array();
    for (const NewsEntry& entry : source.news) news.push_back(encode(entry));
    object["news"] = std::move(news);
  }
  return object;
}

}  // namespace feedsmith
