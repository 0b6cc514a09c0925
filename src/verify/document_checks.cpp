// The format checks; see document_checks.h.
//
// Each record has a table of its members in key order: whether it is always
// there, and what its value must be. The tables are checked at compile time
// against the records' own key tables, so a member added to a record cannot be
// forgotten here. A member of the wrong JSON kind is reported once and its
// value is not looked at further; a member we do not know is skipped. What
// each problem is called, how severe it is and what it says is its row in
// checks.h.
#include "verify/document_checks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "net/address.h"
#include "verify/checks.h"
#include "source/document.h"
#include "source/listing.h"
#include "source/number_text.h"
#include "source/placeholder_texts.h"
#include "source/release_date.h"
#include "source/value_checks.h"

namespace feedsmith {
namespace {

enum class Need { always, optional };
enum class Kind { text, url, imageURL, downloadURL, tintColor, date, size, sha256, osVersion, dimension, list, object };

struct Rule {
  std::string_view key;
  Need need;
  Kind kind;
};

using N = Need;
using K = Kind;

constexpr std::array<Rule, 8> kSourceRules = {{
    {"name", N::always, K::text},
    {"subtitle", N::optional, K::text},
    {"description", N::optional, K::text},
    {"website", N::optional, K::url},
    {"iconURL", N::optional, K::imageURL},
    {"headerURL", N::optional, K::imageURL},
    {"tintColor", N::optional, K::tintColor},
    {"apps", N::always, K::list},
}};

constexpr std::array<Rule, 11> kAppRules = {{
    {"name", N::always, K::text},
    {"bundleIdentifier", N::always, K::text},
    {"developerName", N::always, K::text},
    {"subtitle", N::optional, K::text},
    {"localizedDescription", N::always, K::text},
    {"iconURL", N::always, K::imageURL},
    {"tintColor", N::optional, K::tintColor},
    {"category", N::optional, K::text},
    {"screenshots", N::always, K::list},
    {"versions", N::always, K::list},
    {"appPermissions", N::always, K::object},
}};

constexpr std::array<Rule, 8> kVersionRules = {{
    {"version", N::always, K::text},
    {"buildVersion", N::optional, K::text},
    {"date", N::always, K::date},
    {"localizedDescription", N::optional, K::text},
    {"downloadURL", N::always, K::downloadURL},
    {"size", N::always, K::size},
    {"sha256", N::optional, K::sha256},
    {"minOSVersion", N::optional, K::osVersion},
}};

constexpr std::array<Rule, 3> kScreenshotRules = {{
    {"imageURL", N::always, K::imageURL},
    {"width", N::optional, K::dimension},
    {"height", N::optional, K::dimension},
}};

constexpr std::array<Rule, 2> kPermissionRules = {{
    {"entitlements", N::always, K::list},
    {"privacy", N::always, K::object},
}};

template <std::size_t Count>
constexpr bool namesTheKeys(const std::array<Rule, Count>& rules, const std::array<std::string_view, Count>& keys) {
  for (std::size_t i = 0; i < Count; ++i)
    if (rules[i].key != keys[i]) return false;
  return true;
}
static_assert(namesTheKeys(kSourceRules, Source::CodingKeys));
static_assert(namesTheKeys(kAppRules, App::CodingKeys));
static_assert(namesTheKeys(kVersionRules, AppVersion::CodingKeys));
static_assert(namesTheKeys(kScreenshotRules, Screenshot::CodingKeys));
static_assert(namesTheKeys(kPermissionRules, AppPermissions::CodingKeys));

// The JSON kind a member must have, in words.
const char* kindNeeded(Kind kind) {
  switch (kind) {
    case K::size: return "an integer";
    case K::dimension: return "a number";
    case K::list: return "an array";
    case K::object: return "an object";
    default: return "a string";
  }
}

bool hasKind(const Json& value, Kind kind) {
  switch (kind) {
    case K::size: return isInteger(value);
    case K::dimension: return isNumber(value);
    case K::list: return value.is_array();
    case K::object: return value.is_object();
    default: return value.is_string();
  }
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool isDigestText(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!isLowerHexDigit(c)) return false;
  return true;
}

// "15", "15.0", "16.4.1": one or more runs of digits joined by single periods.
bool isOSVersionText(std::string_view text) {
  bool digitBefore = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

class Verifier {
 public:
  std::vector<Finding> findings;

  void source(const Json& document) {
    if (!document.is_object()) {
      report(Check::sourceNotObject, "", {describeKind(document, true)}, "an object", describeKind(document, true));
      return;
    }
    const Json* apps = nullptr;
    for (const Rule& rule : kSourceRules) {
      const Json* value = member(document, rule, "", "The source has");
      if (rule.key == "apps") apps = value;
    }
    if (apps == nullptr) return;
    for (std::size_t i = 0; i < apps->size(); ++i) app((*apps)[i], childPointer("/apps", i));
  }

 private:
  std::optional<std::string> bundleIdentifier_;                // of the app being checked
  std::unordered_map<std::string, std::string> firstAppWith_;  // bundle identifier -> pointer of its first app
  std::string imagePrefix_ = placeholderImagePrefix();
  std::string downloadPrefix_ = placeholderDownloadPrefix();

  void report(Check check, std::string pointer, std::initializer_list<std::string_view> parts,
              std::optional<std::string> expected, std::optional<std::string> found) {
    findings.push_back(
        finding(check, std::move(pointer), bundleIdentifier_, parts, std::move(expected), std::move(found)));
  }

  // The member when it is present, not null and of its kind (its value then
  // checked); nothing otherwise, after reporting what is wrong.
  const Json* member(const Json& object, const Rule& rule, const std::string& owner, const char* ownerHas) {
    auto it = object.find(rule.key);
    if (it == object.end() || (it->is_null() && rule.need == Need::optional)) {
      if (rule.need == Need::always)
        report(Check::missingMember, childPointer(owner, rule.key), {ownerHas, rule.key}, kindNeeded(rule.kind),
               std::nullopt);
      return nullptr;
    }
    if (!hasKind(*it, rule.kind)) {
      const std::string kind = describeKind(*it, true);
      report(Check::wrongKind, childPointer(owner, rule.key), {rule.key, kind, kindNeeded(rule.kind)},
             kindNeeded(rule.kind), kind);
      return nullptr;
    }
    checkValue(*it, rule.kind, owner, rule.key);
    return &*it;
  }

  void checkValue(const Json& value, Kind kind, const std::string& owner, std::string_view key) {
    auto text = [&]() -> const std::string& { return value.get_ref<const std::string&>(); };
    auto bad = [&](Check check, std::string expected, std::string found, std::string_view part = {}) {
      report(check, childPointer(owner, key), {part}, std::move(expected), std::move(found));
    };
    switch (kind) {
      case K::url:
      case K::imageURL:
      case K::downloadURL: {
        const std::string& url = text();
        if (!isValidURLReference(url)) return bad(Check::invalidAddress, "a URL", url);
        if (kind == K::downloadURL && !isWebAddressWithHost(url))
          return bad(Check::downloadNotWeb, "an http or https URL", url);
        if (kind == K::downloadURL && url.starts_with(downloadPrefix_))
          report(Check::placeholderDownload, childPointer(owner, key), {}, "the address of the uploaded .ipa", url);
        if (kind == K::imageURL && url.starts_with(imagePrefix_))
          report(Check::placeholderImage, childPointer(owner, key), {}, "the address of your image", url);
        return;
      }
      case K::tintColor:
        if (!isValidHexColor(text())) bad(Check::invalidTintColor, "3, 6 or 8 hexadecimal digits", text());
        return;
      case K::date:
        if (!parseReleaseDate(text()).ok())
          bad(Check::invalidDate, "yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ", text());
        return;
      case K::size: {
        const std::optional<std::int64_t> size = integerValue(value);
        if (!size || *size < 0) bad(Check::invalidSize, "a byte count", renderDocument(value));
        return;
      }
      case K::sha256:
        if (!isDigestText(text()))
          bad(Check::invalidDigest, "64 lower-case hexadecimal digits", text());
        return;
      case K::osVersion:
        if (!isOSVersionText(text()))
          bad(Check::invalidOSVersion, "a version such as 15.0", text());
        return;
      case K::dimension:
        if (!(numberValue(value) > 0)) bad(Check::screenshotSize, "a number above 0", renderDocument(value), key);
        return;
      default: return;
    }
  }

  bool isObject(const Json& value, const std::string& pointer, const char* what) {
    if (value.is_object()) return true;
    report(Check::entryNotObject, pointer, {what, describeKind(value, true)}, "an object", describeKind(value, true));
    return false;
  }

  void app(const Json& entry, const std::string& pointer) {
    bundleIdentifier_.reset();
    if (!isObject(entry, pointer, "app entry")) return;
    auto id = entry.find("bundleIdentifier");
    if (id != entry.end() && id->is_string()) bundleIdentifier_ = id->get<std::string>();

    for (const Rule& rule : kAppRules) {
      const Json* value = member(entry, rule, pointer, "The app has");
      if (value == nullptr) continue;
      std::string at = childPointer(pointer, rule.key);
      if (rule.key == "bundleIdentifier") {
        auto [first, inserted] = firstAppWith_.emplace(value->get<std::string>(), pointer);
        if (!inserted)
          report(Check::appListedTwice, at, {first->second}, "a bundle identifier of its own",
                 value->get<std::string>());
      } else if (rule.key == "developerName" && value->get_ref<const std::string&>() == kUnknownDeveloper) {
        report(Check::placeholderDeveloper, at, {}, "the developer's name", kUnknownDeveloper);
      } else if (rule.key == "localizedDescription" &&
                 value->get_ref<const std::string&>() == kPlaceholderAppDescription) {
        report(Check::placeholderDescription, at, {}, "a description of the app", kPlaceholderAppDescription);
      } else if (rule.key == "screenshots") {
        for (std::size_t i = 0; i < value->size(); ++i) screenshot((*value)[i], childPointer(at, i));
      } else if (rule.key == "versions") {
        versions(*value, at);
      } else if (rule.key == "appPermissions") {
        permissions(*value, at);
      }
    }
  }

  void screenshot(const Json& entry, const std::string& pointer) {
    if (!isObject(entry, pointer, "screenshot")) return;
    for (const Rule& rule : kScreenshotRules) member(entry, rule, pointer, "The screenshot has");
  }

  void permissions(const Json& entry, const std::string& pointer) {
    for (const Rule& rule : kPermissionRules) {
      const Json* value = member(entry, rule, pointer, "The app's permissions have");
      if (value == nullptr) continue;
      std::string at = childPointer(pointer, rule.key);
      if (rule.key == "entitlements") {
        for (std::size_t i = 0; i < value->size(); ++i)
          if (!(*value)[i].is_string())
            report(Check::entitlementNotText, childPointer(at, i), {describeKind((*value)[i], true)}, "a string",
                   describeKind((*value)[i], true));
      } else {
        for (const auto& [name, description] : value->items())
          if (!description.is_string())
            report(Check::usageDescriptionNotText, childPointer(at, name), {describeKind(description, true)},
                   "a string", describeKind(description, true));
      }
    }
  }

  void versions(const Json& list, const std::string& pointer) {
    if (list.empty()) {
      report(Check::noVersions, pointer, {}, "at least one version", "an empty array");
      return;
    }
    std::map<std::pair<std::string, std::string>, std::size_t> seen;
    std::optional<Instant> newerDate;  // of the closest version above with a valid date
    std::string newerText;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& entry = list[i];
      std::string at = childPointer(pointer, i);
      if (!isObject(entry, at, "version entry")) continue;
      for (const Rule& rule : kVersionRules) member(entry, rule, at, "The version has");

      auto sha256 = entry.find("sha256");
      if (sha256 == entry.end() || sha256->is_null())
        report(Check::noDigest, childPointer(at, "sha256"), {}, "64 lower-case hexadecimal digits", std::nullopt);

      auto version = entry.find("version");
      auto build = entry.find("buildVersion");
      if (version != entry.end() && version->is_string() &&
          (build == entry.end() || build->is_null() || build->is_string())) {
        std::string buildText = build != entry.end() && build->is_string() ? build->get<std::string>() : "";
        auto [first, inserted] = seen.emplace(std::make_pair(version->get<std::string>(), buildText), i);
        if (!inserted)
          report(Check::versionListedTwice, childPointer(at, "version"), {childPointer(pointer, first->second)},
                 "a version or build of its own",
                 version->get<std::string>() + (buildText.empty() ? "" : " (" + buildText + ")"));
      }

      auto date = entry.find("date");
      if (date == entry.end() || !date->is_string()) continue;
      Outcome<Instant> instant = parseReleaseDate(date->get_ref<const std::string&>());
      if (!instant.ok()) continue;
      if (newerDate && instant.value() > *newerDate)
        report(Check::versionsOutOfOrder, childPointer(at, "date"), {}, "no later than " + newerText,
               date->get<std::string>());
      newerDate = instant.value();
      newerText = date->get<std::string>();
    }
  }
};

}  // namespace

std::vector<Finding> verifyDocument(const Json& document) {
  Verifier verifier;
  verifier.source(document);
  return std::move(verifier.findings);
}

}  // namespace feedsmith
