// The JSON form of each source record.
//
// Each record is encoded directly into a JSON document with its members in key-table order.
// Which absent optional fields become null and which are left out differs by
// record, and the merge depends on that difference: the null members of an
// encoded `Source` are how it tells an option that was not given.
#include "source/records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "source/number_text.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

// An object's members gathered in order, then stored in the document at their final count.
class Members {
 public:
  explicit Members(json::Document& document) : document_(document) {}

  void add(std::string_view key, json::Value value) { members_.push_back(document_.member(key, value)); }
  void add(std::string_view key, std::string_view text) { add(key, document_.string(text)); }
  void addOrNull(std::string_view key, const std::optional<std::string>& text) {
    add(key, text ? document_.string(*text) : json::Value());
  }
  void addPresent(std::string_view key, const std::optional<std::string>& text) {
    if (text) add(key, document_.string(*text));
  }
  // The member set again where it is, appended where it is not, or removed.
  void put(std::string_view key, std::optional<json::Value> value) {
    auto at = std::find_if(members_.begin(), members_.end(), [&](const json::Member& m) { return m.key() == key; });
    if (!value) {
      if (at != members_.end()) members_.erase(at);
    } else if (at != members_.end()) {
      at->value = *value;
    } else {
      add(key, *value);
    }
  }
  json::Value object() const { return document_.object(members_); }

 private:
  json::Document& document_;
  std::vector<json::Member> members_;
};

// A client reads sizes as integers, so an integral measurement is written as
// 1284, never 1284.0. Anything else stays a double, spelled as JSON libraries
// spell one (the shortest text that reads back as it).
json::Value dimension(json::Document& document, double value, std::string_view key) {
  if (!std::isfinite(value))
    throw DocumentError("The screenshot's \"" + std::string(key) + "\" is not a finite number and cannot be written.");
  // 2^63 is exactly representable; values at or above it do not fit an int64.
  constexpr double kInt64Bound = 9223372036854775808.0;
  if (std::trunc(value) == value && value >= -kInt64Bound && value < kInt64Bound)
    return document.number(static_cast<std::int64_t>(value));
  return document.number(doubleText(value));
}

}  // namespace

json::Value encode(json::Document& document, const Screenshot& screenshot) {
  Members object(document);
  object.add("imageURL", screenshot.imageURL);
  if (screenshot.width) object.add("width", dimension(document, *screenshot.width, "width"));
  if (screenshot.height) object.add("height", dimension(document, *screenshot.height, "height"));
  return object.object();
}

json::Value encode(json::Document& document, const AppPermissions& permissions) {
  std::vector<json::Value> entitlements;
  for (const Permission& entitlement : permissions.entitlements)
    entitlements.push_back(document.string(entitlement.name));

  // The walk keeps the last word for each name: a later description replaces an
  // earlier one, and a later entry without one removes it. A member keeps the
  // position where it was first set, unless it was removed in between.
  Members privacy(document);
  for (const Permission& usage : permissions.privacy)
    privacy.put(usage.name, usage.description ? std::optional(document.string(*usage.description)) : std::nullopt);

  Members object(document);
  object.add("entitlements", document.array(entitlements));
  object.add("privacy", privacy.object());
  return object.object();
}

json::Value encode(json::Document& document, const AppVersion& version) {
  Members object(document);
  object.add("version", version.version);
  object.addPresent("buildVersion", version.buildVersion);
  object.add("date", version.date);
  object.addPresent("localizedDescription", version.localizedDescription);
  object.add("downloadURL", version.downloadURL);
  object.add("size", document.number(version.size));
  object.addPresent("sha256", version.sha256);
  object.addPresent("minOSVersion", version.minOSVersion);
  return object.object();
}

json::Value encodeScreenshots(json::Document& document, const std::vector<Screenshot>& iphone,
                              const std::optional<std::vector<Screenshot>>& ipad) {
  auto list = [&](const std::vector<Screenshot>& screenshots) {
    std::vector<json::Value> out;
    out.reserve(screenshots.size());
    for (const Screenshot& screenshot : screenshots) out.push_back(encode(document, screenshot));
    return document.array(out);
  };
  if (!ipad) return list(iphone);
  Members devices(document);
  if (!iphone.empty()) devices.add(ScreenshotDevices::CodingKeys[0], list(iphone));
  devices.add(ScreenshotDevices::CodingKeys[1], list(*ipad));
  return devices.object();
}

json::Value encode(json::Document& document, const App& app) {
  const json::Value screenshots = encodeScreenshots(document, app.screenshots, app.ipadScreenshots);
  std::vector<json::Value> versions;
  versions.reserve(app.versions.size());
  for (const AppVersion& version : app.versions) versions.push_back(encode(document, version));

  Members object(document);
  object.add("name", app.name);
  object.add("bundleIdentifier", app.bundleIdentifier);
  object.add("developerName", app.developerName);
  object.addOrNull("subtitle", app.subtitle);
  object.add("localizedDescription", app.localizedDescription);
  object.add("iconURL", app.iconURL);
  object.addOrNull("tintColor", app.tintColor);
  object.addOrNull("category", app.category);
  object.add("screenshots", screenshots);
  object.add("versions", document.array(versions));
  object.add("appPermissions", encode(document, app.permissions));
  return object.object();
}

json::Value encode(json::Document& document, const NewsEntry& entry) {
  Members object(document);
  object.add("identifier", entry.identifier);
  object.add("title", entry.title);
  object.add("caption", entry.caption);
  object.add("date", entry.date);
  object.addPresent("tintColor", entry.tintColor);
  object.addPresent("imageURL", entry.imageURL);
  object.addPresent("url", entry.url);
  object.addPresent("appID", entry.appID);
  object.add("notify", json::Value::boolean(entry.notify));
  return object.object();
}

json::Value encode(json::Document& document, const Source& source) {
  std::vector<json::Value> apps;
  apps.reserve(source.apps.size());
  for (const App& app : source.apps) apps.push_back(encode(document, app));

  Members object(document);
  object.add("name", source.name);
  object.addOrNull("identifier", source.identifier);
  object.addOrNull("subtitle", source.subtitle);
  object.addOrNull("description", source.description);
  object.addOrNull("website", source.website);
  object.addOrNull("iconURL", source.iconURL);
  object.addOrNull("headerURL", source.headerURL);
  object.addOrNull("tintColor", source.tintColor);
  object.add("apps", document.array(apps));
  if (!source.featuredApps.empty()) {
    std::vector<json::Value> featured;
    for (const std::string& identifier : source.featuredApps) featured.push_back(document.string(identifier));
    object.add("featuredApps", document.array(featured));
  }
  if (!source.news.empty()) {
    std::vector<json::Value> news;
    for (const NewsEntry& entry : source.news) news.push_back(encode(document, entry));
    object.add("news", document.array(news));
  }
  return object.object();
}

json::Document encodedDocument(const Source& source) {
  json::Document document;
  document.setRoot(encode(document, source));
  return document;
}

}  // namespace feedsmith
