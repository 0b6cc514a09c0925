// Entitlements and privacy usage descriptions of an app and its extensions.
//
// Entitlement keys are gathered from the app and every extension as one set
// (first appearance decides the order), less the two identity keys that every
// signed app carries. get-task-allow is kept unless the app itself sets it to
// false: a debuggable build is worth telling users about. Usage descriptions are
// listed per bundle, the app first, without merging.
#include "import/permissions.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bundle/application.h"

namespace feedsmith {

namespace {

// A key is a usage description when "UsageDescription" stands somewhere after its first character
// (an optional "NS", at least one character, the literal, then anything).
bool isUsageDescriptionKey(const std::string& key) {
  static constexpr std::string_view kMarker = "UsageDescription";
  return key.find(kMarker, 1) != std::string::npos;
}

}  // namespace

std::vector<Permission> collectEntitlements(const SLWApplication& application) {
  static const std::set<std::string> ignored = {SLWEntitlementApplicationIdentifier, SLWEntitlementTeamIdentifier};

  std::vector<std::string> keys;
  std::set<std::string> seen;
  auto add = [&](const PlistDictionary& entitlements) {
    for (const auto& [key, value] : entitlements.entries()) {
      if (seen.insert(key).second) keys.push_back(key);
    }
  };
  PlistDictionary own = application.entitlements();
  add(own);
  for (const SLWApplication& extension : application.appExtensions()) add(extension.entitlements());

  bool dropGetTaskAllow = false;
  if (const PlistValue* value = own.find(SLWEntitlementGetTaskAllow)) {
    const bool* flag = value->asBool();
    dropGetTaskAllow = flag != nullptr && !*flag;
  }

  std::vector<Permission> permissions;
  for (const std::string& key : keys) {
    if (ignored.count(key) != 0) continue;
    if (dropGetTaskAllow && key == SLWEntitlementGetTaskAllow) continue;
    permissions.push_back(Permission{key, std::nullopt});
  }
  return permissions;
}

std::vector<Permission> collectPrivacyDescriptions(const SLWApplication& application) {
  std::vector<Permission> permissions;
  auto add = [&](const SLWApplication& bundle) {
    if (!bundle.infoDictionary()) return;
    for (const auto& [key, value] : bundle.infoDictionary()->entries()) {
      const std::string* text = value.asString();
      if (text != nullptr && isUsageDescriptionKey(key)) permissions.push_back(Permission{key, *text});
    }
  };
  add(application);
  for (const SLWApplication& extension : application.appExtensions()) add(extension);
  return permissions;
}

}  // namespace feedsmith
