// The format checks; see document_checks.h.
//
// Each kind of entry (the source, an app, a version, a screenshot, the app's
// permissions, a news entry) has a table of the members clients read: whether
// it must be there, and what its value must be. Every key of the records this
// tool writes is in its table (checked at compile time), so a member added to a
// record cannot be forgotten here. A member of the wrong JSON kind is reported
// once and its value is not looked at further; a member nobody documents is
// skipped. Addresses, colours and dates are judged by the rules the option
// checks use (value_checks), so `new` never writes what this calls an error.
// What each problem is called, how severe it is and what it says is its row in
// checks.h.
#include "verify/document_checks.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "net/address.h"
#include "source/document.h"
#include "source/listing.h"
#include "source/number_text.h"
#include "source/placeholder_texts.h"
#include "source/records.h"
#include "source/value_checks.h"
#include "util/json/value.h"
#include "verify/checks.h"

namespace feedsmith {
namespace {

// always: missing is an error; expected: missing is a warning of its own;
// release: required on an app of the older shape, which has no versions.
enum class Need { always, expected, optional, release };
// Decides two things about a member: which JSON kind it must have (hasKind, worded by kindNeeded)
// and which test its value then gets (checkValue). Those switches treat a kind they do not name as
// a string with no further test, so a new kind that is not a string needs its own case in the
// first two.
enum class Kind {
  text,
  name,
  description,
  address,
  imageAddress,
  downloadAddress,
  tintColor,
  date,
  size,
  sha256,
  osVersion,
  dimension,
  boolean,
  category,
  list,
  object,
  screenshots,
  any
};

// `need` settles what happens when the member is absent or null, `kind` what happens when it is
// there.
struct Rule {
  std::string_view key;
  Need need;
  Kind kind;
};

using N = Need;
using K = Kind;

// Findings come out in the order of the rows. Only "identifier" may be `expected` here, because
// source() answers such a gap with noIdentifier whatever the key is.
constexpr Rule kSourceRules[] = {
    {"name", N::always, K::name},
    {"identifier", N::expected, K::text},
    {"subtitle", N::optional, K::text},
    {"description", N::optional, K::text},
    {"website", N::optional, K::address},
    {"iconURL", N::optional, K::imageAddress},
    {"headerURL", N::optional, K::imageAddress},
    {"tintColor", N::optional, K::tintColor},
    {"featuredApps", N::optional, K::list},
    {"apps", N::always, K::list},
    {"news", N::optional, K::list},
    {"patreonURL", N::optional, K::text},
    {"fediUsername", N::optional, K::text},
    {"nsfw", N::optional, K::boolean},
};

// "appPermissions" has to stay the only `expected` row, as app() reports noPermissions for any
// such gap. The `release` rows also serve to recognise the older shape: one of them present, in an
// app without versions, makes the others required.
constexpr Rule kAppRules[] = {
    {"name", N::always, K::name},
    {"bundleIdentifier", N::always, K::name},
    {"developerName", N::always, K::name},
    {"subtitle", N::optional, K::text},
    {"localizedDescription", N::always, K::description},
    {"iconURL", N::always, K::imageAddress},
    {"tintColor", N::optional, K::tintColor},
    {"category", N::optional, K::category},
    {"screenshots", N::optional, K::screenshots},
    {"versions", N::optional, K::list},
    {"appPermissions", N::expected, K::object},
    {"marketplaceID", N::optional, K::text},
    {"patreon", N::optional, K::object},
    // The older shape: the app's one release on the app itself, checked like a version entry's members.
    {"version", N::release, K::name},
    {"versionDate", N::release, K::date},
    {"versionDescription", N::optional, K::text},
    {"downloadURL", N::release, K::downloadAddress},
    {"size", N::release, K::size},
    {"screenshotURLs", N::optional, K::list},
};

// As in the other tables, one row may be `expected`: versions() reports noDigest for it without
// looking at the key.
constexpr Rule kVersionRules[] = {
    {"version", N::always, K::name},
    {"buildVersion", N::optional, K::text},
    {"marketingVersion", N::optional, K::text},
    {"date", N::always, K::date},
    {"localizedDescription", N::optional, K::text},
    {"downloadURL", N::always, K::downloadAddress},
    {"size", N::always, K::size},
    {"sha256", N::expected, K::sha256},
    {"minOSVersion", N::optional, K::osVersion},
    {"maxOSVersion", N::optional, K::osVersion},
    {"assetURLs", N::optional, K::object},
};

// Applies only to screenshots given as objects; a plain string is checked as an address directly.
constexpr Rule kScreenshotRules[] = {
    {"imageURL", N::always, K::imageAddress},
    {"width", N::optional, K::dimension},
    {"height", N::optional, K::dimension},
};

// permissions() treats a row other than "entitlements" as an object of usage descriptions, so a
// third row would need a branch of its own there.
constexpr Rule kPermissionRules[] = {
    {"entitlements", N::optional, K::list},
    {"privacy", N::optional, K::object},
};

// No static_assert compares this table with a record's keys, so a new news member has to be added
// here by hand.
constexpr Rule kNewsRules[] = {
    {"identifier", N::always, K::name},       {"title", N::always, K::text},
    {"caption", N::always, K::text},          {"date", N::always, K::date},
    {"tintColor", N::optional, K::tintColor}, {"imageURL", N::optional, K::imageAddress},
    {"url", N::optional, K::address},         {"notify", N::optional, K::boolean},
    {"appID", N::optional, K::text},
};

// The categories clients know; anything else they show as "other".
constexpr std::string_view kCategories[] = {"developer", "entertainment", "games",  "lifestyle",
                                            "other",     "photo-video",   "social", "utilities"};

// Works in one direction: each key needs a rule, but a rule whose key is not in `keys` passes,
// which lets the tables hold members read from sources made elsewhere.
template <std::size_t RuleCount, std::size_t KeyCount>
constexpr bool coversTheKeys(const Rule (&rules)[RuleCount], const std::array<std::string_view, KeyCount>& keys) {
  for (std::string_view key : keys)
    if (std::none_of(std::begin(rules), std::end(rules), [&](const Rule& rule) { return rule.key == key; }))
      return false;
  return true;
}
// Adding a key to a record's CodingKeys without a row in the matching table stops the build here.
static_assert(coversTheKeys(kSourceRules, Source::CodingKeys));
static_assert(coversTheKeys(kAppRules, App::CodingKeys));
static_assert(coversTheKeys(kVersionRules, AppVersion::CodingKeys));
static_assert(coversTheKeys(kScreenshotRules, Screenshot::CodingKeys));
static_assert(coversTheKeys(kPermissionRules, AppPermissions::CodingKeys));

// The JSON kind a member must have, in words.
const char* kindNeeded(Kind kind) {
  // Has to agree with hasKind case by case, since this text is what a finding gives as expected
  // when hasKind says no.
  switch (kind) {
    case K::size: return "an integer";
    case K::dimension: return "a number";
    case K::boolean: return "a boolean";
    case K::list: return "an array";
    case K::object: return "an object";
    case K::screenshots: return "an array or an object";
    default: return "a string";
  }
}

// Looks at the JSON kind only. A size of -5 passes here as an integer and is refused later by
// checkValue.
bool hasKind(const json::Value& value, Kind kind) {
  switch (kind) {
    case K::size: return isInteger(value);
    case K::dimension: return isNumber(value);
    case K::boolean: return value.isBoolean();
    case K::list: return value.isArray();
    case K::object: return value.isObject();
    case K::screenshots: return value.isArray() || value.isObject();
    case K::any: return true;
    // Names, addresses, dates, colours, digests, OS versions and categories all arrive as strings.
    default: return value.isString();
  }
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Upper-case digits fail, as does any length other than 64; the length is tested first.
bool isDigestText(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), isLowerHexDigit);
}

// "15", "15.0", "16.4.1": one or more runs of digits joined by single periods.
bool isOSVersionText(std::string_view text) {
  // True while the last character read is a digit. In "16.4" it goes true, true, false at the
  // period, then true, so the text passes.
  bool digitBefore = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      // A period is accepted only straight after a digit, and clearing the flag makes a second one
      // fail: "1..2" stops at its second period and ".5" at its first.
      digitBefore = false;
    } else {
      return false;
    }
  }
  // Refuses a text that ends in a period, such as "15.", and the empty text, for which the loop
  // does not run.
  return digitBefore;
}

// Folds null into absent, so callers need a single test. The pointer leads into `object` and is
// valid only as long as that is.
const json::Value* present(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member == nullptr || member->isNull() ? nullptr : member;
}

// Where a value stands, named by its container's pointer and its key or index; the pointer itself is
// only spelled out for a finding, as most values have none.
struct Place {
  // Both views borrow their text, so a Place must not outlive the pointer string and the key it
  // was made from.
  std::string_view owner;
  std::string_view key;
  std::size_t index = kNoIndex;

  // The largest std::size_t, which no real list index reaches, marks a place named by key; index 0
  // stays usable for the first element.
  static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
  std::string pointer() const { return index == kNoIndex ? childPointer(owner, key) : childPointer(owner, index); }
};

// Holds what one document's checks share: the identifiers listed, the first place of each app, and
// the app findings are filed under. The sets keep views of the document's text, so the document
// must outlive the Verifier, and one Verifier serves one document, as nothing clears the sets.
class Verifier {
 public:
  explicit Verifier(FindingSink& sink) : sink_(sink) {}

  // Makes a first pass over the apps for their identifiers, then goes through the rules, passing
  // each list that member() accepts to its own method.
  void source(const json::Value& document) {
    if (!document.isObject()) {
      const std::string kind = describeKind(document, true);
      report(Check::sourceNotObject, "", {kind}, "an object", kind);
      return;
    }
    // Must come before the rules: "featuredApps" stands ahead of "apps" in the table, and its
    // entries can only be looked up once every app's identifier is known.
    if (const json::Value* apps = present(document, member::apps); apps != nullptr && apps->isArray())
      for (const json::Value& app : apps->elements())
        if (std::optional<std::string_view> id = textMember(app, member::bundleIdentifier)) listed_.insert(*id);

    for (const Rule& rule : kSourceRules) {
      const json::Value* value = member(document, rule, "", "The source has");
      if (value == nullptr) {
        // member() stays silent about an absent `expected` member and leaves it to the caller.
        // Testing present() again keeps an identifier of the wrong kind, already reported, from
        // being called missing too.
        if (rule.need == Need::expected && present(document, rule.key) == nullptr)
          report(Check::noIdentifier, "/identifier", {}, "a reverse-DNS identifier, such as com.acme.apps",
                 std::nullopt);
        continue;
      }
      // member() has already confirmed that these values are arrays, so the methods below index
      // them without asking.
      if (rule.key == "featuredApps") featuredApps(*value);
      else if (rule.key == member::apps)
        for (std::size_t i = 0; i < value->size(); ++i) app((*value)[i], i);
      else if (rule.key == "news") news(*value);
    }
  }

 private:
  // Held by reference, so the sink must outlive the Verifier.
  FindingSink& sink_;
  std::optional<std::string> bundleIdentifier_;                 // of the app being checked
  std::unordered_set<std::string_view> listed_;                 // every app's bundle identifier
  std::unordered_map<std::string_view, std::size_t> firstApp_;  // bundle identifier -> index of its first app
  // Both prefixes are built once here, as address() compares them with many addresses.
  std::string imagePrefix_ = placeholderImagePrefix();
  std::string downloadPrefix_ = placeholderDownloadPrefix();

  // Adds the current app's identifier to each finding. The parts are views, often of temporaries
  // in the caller's braces; that works because finding() copies them into the message before this
  // call ends.
  void report(Check check, std::string pointer, std::initializer_list<std::string_view> parts,
              std::optional<std::string> expected, std::optional<std::string> found) {
    sink_.add(finding(check, std::move(pointer), bundleIdentifier_, parts, std::move(expected), std::move(found)));
  }

  // The member when it is present, not null and of its kind (its value then
  // checked); nothing otherwise, after reporting a missing or wrong one.
  const json::Value* member(const json::Value& object, const Rule& rule, const std::string& owner, const char* ownerHas,
                            bool releaseNeeded = false) {
    // Three outcomes follow: absent or null, of the wrong kind, or accepted and checked. The first
    // two both return nullptr, so a caller that must tell them apart asks present().
    const json::Value* it = object.find(rule.key);
    if (it == nullptr || it->isNull()) {
      // A required member that is null is of the wrong kind; elsewhere null reads as absent.
      if (it != nullptr && rule.need == Need::always) {
        report(Check::wrongKind, childPointer(owner, rule.key), {rule.key, "null", kindNeeded(rule.kind)},
               kindNeeded(rule.kind), "null");
      } else if (rule.need == Need::always || (rule.need == Need::release && releaseNeeded)) {
        // A null `release` member ends here as missing, not as wrongKind, because the test above
        // covers `always` only.
        report(Check::missingMember, childPointer(owner, rule.key), {ownerHas, rule.key}, kindNeeded(rule.kind),
               std::nullopt);
      }
      return nullptr;
    }
    if (!hasKind(*it, rule.kind)) {
      const std::string kind = describeKind(*it, true);
      report(Check::wrongKind, childPointer(owner, rule.key), {rule.key, kind, kindNeeded(rule.kind)},
             kindNeeded(rule.kind), kind);
      return nullptr;
    }
    // The member is returned even when its value is found wrong; callers may rely on its JSON kind
    // but not on its content.
    checkValue(*it, rule.kind, Place{owner, rule.key}, rule.key);
    return it;
  }

  // A finding quotes the address with its password masked, as every message does.
  void address(std::string_view url, Kind kind, const Place& at) {
    // An invalid address ends the checks at once, while a warning lets them go on, so one address
    // can be reported both as plain http and as a placeholder.
    Judgement judgement = judgeAddress(url);
    if (judgement.verdict == Verdict::error)
      return report(Check::invalidAddress, at.pointer(), {}, "an absolute http or https address", shownAddress(url));
    if (judgement.verdict == Verdict::warning)
      report(Check::plainHttp, at.pointer(), {}, "an https address", shownAddress(url));
    // Each placeholder prefix is looked for only in its own kind of member, so a "website" is not
    // tested for either.
    if (kind == K::downloadAddress && url.starts_with(downloadPrefix_))
      report(Check::placeholderDownload, at.pointer(), {}, "the address of the uploaded .ipa", shownAddress(url));
    if (kind == K::imageAddress && url.starts_with(imagePrefix_))
      report(Check::placeholderImage, at.pointer(), {}, "the address of your image", shownAddress(url));
  }

  void checkValue(const json::Value& value, Kind kind, const Place& place, std::string_view key) {
    const std::string_view text = value.text();
    switch (kind) {
      case K::name:
        // Only the empty string fails; a name of one space passes. Members of kind `text` may be
        // empty, as they fall to the default case.
        if (text.empty()) report(Check::emptyText, place.pointer(), {key}, "a text", "");
        return;
      case K::description:
        if (text.empty()) report(Check::emptyDescription, place.pointer(), {}, "a description of the app", "");
        else if (text == kPlaceholderAppDescription)
          report(Check::placeholderDescription, place.pointer(), {}, "a description of the app", std::string(text));
        return;
      case K::address:
      case K::imageAddress:
      case K::downloadAddress: return address(text, kind, place);
      case K::tintColor: {
        // Only the verdict is used, since the wording comes from the check's row.
        Verdict verdict = judgeTintColor(text).verdict;
        if (verdict == Verdict::error)
          report(Check::invalidTintColor, place.pointer(), {}, "6 hexadecimal digits", std::string(text));
        if (verdict == Verdict::warning)
          report(Check::shortTintColor, place.pointer(), {}, "6 hexadecimal digits", std::string(text));
        return;
      }
      case K::date: {
        Verdict verdict = judgeReleaseDate(text).verdict;
        if (verdict == Verdict::error)
          report(Check::invalidDate, place.pointer(), {}, "yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ", std::string(text));
        if (verdict == Verdict::warning)
          report(Check::zonelessDate, place.pointer(), {}, "yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ", std::string(text));
        return;
      }
      case K::size: {
        const std::optional<std::int64_t> size = integerValue(value);
        // A number with no 64-bit value and a number that is 0 or below end in the same finding,
        // which shows the value as it is rendered in JSON.
        if (!size || *size <= 0)
          report(Check::invalidSize, place.pointer(), {}, "a byte count above 0", renderDocument(value));
        return;
      }
      case K::sha256:
        if (!isDigestText(text))
          report(Check::invalidDigest, place.pointer(), {}, "64 lower-case hexadecimal digits", std::string(text));
        return;
      case K::osVersion:
        // Two members share this kind, so the key picks the word that opens the message:
        // "maxOSVersion" gives "Maximum", anything else "Minimum".
        if (!isOSVersionText(text))
          report(Check::invalidOSVersion, place.pointer(), {key == "maxOSVersion" ? "Maximum" : "Minimum"},
                 "a version such as 15.0", std::string(text));
        return;
      case K::dimension:
        // Written as a negation so that whatever does not compare above 0 is reported, 0 and -5
        // alike; a fraction such as 0.5 passes.
        if (!(numberValue(value) > 0))
          report(Check::screenshotSize, place.pointer(), {key}, "a number above 0", renderDocument(value));
        return;
      case K::category:
        // The match is exact, so "Games" is unknown while "games" is not.
        if (std::find(std::begin(kCategories), std::end(kCategories), text) == std::end(kCategories))
          report(Check::unknownCategory, place.pointer(), {},
                 "developer, entertainment, games, lifestyle, other, photo-video, social or utilities",
                 std::string(text));
        return;
      // Plain texts, booleans, lists and objects need no more than their kind; the contents of
      // lists and objects are checked by the methods that walk them.
      default: return;
    }
  }

  // Reports the entry itself when it is no object, so a caller only has to skip it; its members
  // are then not reported as missing.
  bool isObject(const json::Value& value, const std::string& pointer, const char* what) {
    if (value.isObject()) return true;
    const std::string kind = describeKind(value, true);
    report(Check::entryNotObject, pointer, {what, kind}, "an object", kind);
    return false;
  }

  void featuredApps(const json::Value& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string at = childPointer("/featuredApps", i);
      // A null element is a wrong kind here, unlike a null member of an object, which mostly reads
      // as absent.
      if (!list[i].isString()) {
        const std::string kind = describeKind(list[i], true);
        report(Check::wrongKind, at, {"featuredApps", kind, "a string"}, "a bundle identifier", kind);
      } else if (listed_.count(list[i].text()) == 0) {
        report(Check::featuredNotListed, at, {}, "the bundle identifier of a listed app", std::string(list[i].text()));
      }
    }
  }

  // Works out first whether the app uses the older shape, because that decides which members the
  // rules below require.
  void app(const json::Value& entry, std::size_t index) {
    const std::string pointer = childPointer("/apps", index);
    // Cleared before the object test, so that a broken entry is not filed under the app before it.
    bundleIdentifier_.reset();
    if (!isObject(entry, pointer, "app entry")) return;
    // Read ahead of the rules, so findings on members that come before "bundleIdentifier" in the
    // table carry it too. An empty identifier is left out.
    if (std::optional<std::string_view> id = textMember(entry, member::bundleIdentifier); id && !id->empty())
      bundleIdentifier_ = std::string(*id);

    // Without versions the app's release is the older shape's, and its members are needed.
    const json::Value* versionList = present(entry, member::versions);
    // Absent, null and [] all count as having no versions. A "versions" of another kind, such as a
    // string, does not: the rules report it as wrongKind and the release members stay optional.
    const bool olderShape = versionList == nullptr || (versionList->isArray() && versionList->empty());
    // Decides between olderShape and noVersions, and whether release members are required. An app
    // with only "version" and "downloadURL" gets olderShape plus a missing-member error each for
    // "versionDate" and "size".
    const bool anyReleaseMember = std::any_of(std::begin(kAppRules), std::end(kAppRules), [&](const Rule& rule) {
      return rule.need == Need::release && present(entry, rule.key) != nullptr;
    });
    if (olderShape && anyReleaseMember) report(Check::olderShape, pointer, {}, "a \"versions\" list", std::nullopt);
    else if (olderShape)
      report(Check::noVersions, childPointer(pointer, member::versions), {}, "at least one version",
             versionList == nullptr ? std::nullopt : std::optional<std::string>("an empty array"));

    for (const Rule& rule : kAppRules) {
      const json::Value* value = member(entry, rule, pointer, "The app has", olderShape && anyReleaseMember);
      const Place at{pointer, rule.key};
      if (value == nullptr) {
        if (rule.need == Need::expected && present(entry, rule.key) == nullptr)
          report(Check::noPermissions, at.pointer(), {}, "the app's entitlements and usage descriptions", std::nullopt);
        continue;
      }
      if (rule.key == member::bundleIdentifier) {
        const std::string_view id = value->text();
        // emplace keeps the index already stored. With one identifier at apps 0, 2 and 5, both 2
        // and 5 are reported against /apps/0.
        auto [first, inserted] = firstApp_.emplace(id, index);
        if (!inserted)
          report(Check::appListedTwice, at.pointer(), {childPointer("/apps", first->second)},
                 "a bundle identifier of its own", std::string(id));
      } else if (rule.key == "developerName" && value->text() == kUnknownDeveloper) {
        report(Check::placeholderDeveloper, at.pointer(), {}, "the developer's name", kUnknownDeveloper);
      } else if (rule.key == "screenshots") {
        screenshots(*value, at.pointer());
      } else if (rule.key == "screenshotURLs") {
        // The older list goes through the same check as the newer one, so it may hold objects as
        // well as addresses.
        screenshotList(*value, at.pointer());
      } else if (rule.key == member::versions && !value->empty()) {
        versions(*value, at.pointer());
        // Entry 0 exists, as the branch requires a list that is not empty. It is taken as the
        // newest by position; versions() has just reported any order that contradicts this.
        releaseAgrees(entry, pointer, (*value)[0]);
      } else if (rule.key == member::appPermissions) {
        permissions(*value, at.pointer());
      }
    }
  }

  // The older shape's members, where an app with versions still carries them, follow its newest version.
  void releaseAgrees(const json::Value& app, const std::string& pointer, const json::Value& newest) {
    // An entry that is no object has already been reported by versions(), and it has no members to
    // compare.
    if (!newest.isObject()) return;
    // Each pair names the member on the app and its counterpart in a version entry, as the two may
    // differ.
    for (const auto& [appKey, versionKey] : kAppLevelVersionMembers) {
      const json::Value* own = present(app, appKey);
      const json::Value* mirrored = present(newest, versionKey);
      // A member missing on either side is no disagreement; only two present values that differ
      // are.
      if (own == nullptr || mirrored == nullptr || sameValue(*own, *mirrored)) continue;
      // Addresses go through shownAddress so that a password in one does not reach the finding;
      // other values are shown as rendered.
      if (versionKey == member::downloadURL)
        report(Check::releaseDisagrees, childPointer(pointer, appKey), {appKey},
               shownAddress(renderDocument(*mirrored)), shownAddress(renderDocument(*own)));
      else
        report(Check::releaseDisagrees, childPointer(pointer, appKey), {appKey}, renderDocument(*mirrored),
               renderDocument(*own));
    }
  }

  void screenshots(const json::Value& value, const std::string& pointer) {
    if (value.isArray()) return screenshotList(value, pointer);
    // Only these two lists are looked at; another key in the object is passed over without a
    // finding.
    for (const char* device : {"iphone", "ipad"}) {
      const json::Value* list = value.find(device);
      // A device without screenshots may be left out or be null.
      if (list == nullptr || list->isNull()) continue;
      std::string at = childPointer(pointer, device);
      if (!list->isArray()) {
        const std::string kind = describeKind(*list, true);
        report(Check::wrongKind, at, {device, kind, "an array"}, "an array", kind);
      } else {
        screenshotList(*list, at);
      }
    }
  }

  void screenshotList(const json::Value& list, const std::string& pointer) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json::Value& item = list[i];
      if (item.isString()) {
        // Passes the index instead of a finished pointer, so no string is built for an address
        // that has nothing wrong.
        address(item.text(), K::imageAddress, Place{pointer, {}, i});
      } else if (item.isObject()) {
        const std::string at = childPointer(pointer, i);
        // The results are not needed, as member() reports and checks by itself and nothing here
        // compares width with height.
        for (const Rule& rule : kScreenshotRules) member(item, rule, at, "The screenshot has");
      } else {
        const std::string kind = describeKind(item, true);
        report(Check::screenshotNotAddress, childPointer(pointer, i), {kind}, "an address or an object", kind);
      }
    }
  }

  void permissions(const json::Value& entry, const std::string& pointer) {
    for (const Rule& rule : kPermissionRules) {
      const json::Value* value = member(entry, rule, pointer, "The app's permissions have");
      if (value == nullptr) continue;
      std::string at = childPointer(pointer, rule.key);
      if (rule.key == "entitlements") {
        for (std::size_t i = 0; i < value->size(); ++i)
          if (!(*value)[i].isString()) {
            // The pointer ends in the element's index, so each bad entitlement gets its own
            // finding and the rest are still checked.
            const std::string kind = describeKind((*value)[i], true);
            report(Check::entitlementNotText, childPointer(at, i), {kind}, "a string", kind);
          }
      } else {
        // The keys are free names, so they are not checked, only that each value is a string; an
        // empty one passes.
        for (const json::Member& usage : value->members())
          if (!usage.value.isString()) {
            const std::string kind = describeKind(usage.value, true);
            report(Check::usageDescriptionNotText, childPointer(at, usage.key()), {kind}, "a string", kind);
          }
      }
    }
  }

  // Checks each entry by itself, then against those above it: for a repeat anywhere earlier, and
  // for order against the closest one only.
  void versions(const json::Value& list, const std::string& pointer) {
    // Maps version and build to the index of their first entry. The views point into the document,
    // which outlives this call.
    std::map<std::pair<std::string_view, std::string_view>, std::size_t> seen;
    const json::Value* newer = nullptr;  // the closest entry above with a version text
    std::size_t newerIndex = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json::Value& entry = list[i];
      std::string at = childPointer(pointer, i);
      // A skipped entry still counts in the indexes, so later pointers match the document's own
      // positions.
      if (!isObject(entry, at, "version entry")) continue;
      for (const Rule& rule : kVersionRules) {
        const json::Value* value = member(entry, rule, at, "The version has");
        if (value == nullptr && rule.need == Need::expected && present(entry, rule.key) == nullptr)
          report(Check::noDigest, childPointer(at, rule.key), {}, "64 lower-case hexadecimal digits", std::nullopt);
        if (value != nullptr && rule.key == "assetURLs") {
          const std::string assets = childPointer(at, rule.key);
          // Each asset's address is judged when it is a string; a value of another kind is passed
          // over.
          for (const json::Member& asset : value->members())
            if (asset.value.isString()) address(asset.value.text(), K::address, Place{assets, asset.key()});
        }
      }
      osRange(entry, at);

      const std::optional<std::string_view> version = textMember(entry, member::version);
      const json::Value* build = present(entry, member::buildVersion);
      // Without a version text, or with a build that is not a string, the entry cannot be placed.
      // It leaves `newer` alone, so the next entry is compared with the one above this.
      if (!version || (build != nullptr && !build->isString())) continue;
      // An absent build is treated as an empty one, so 1.2 without a build and 1.2 with build ""
      // are the same release.
      std::string_view buildText = build != nullptr ? build->text() : "";
      auto [first, inserted] = seen.emplace(std::make_pair(*version, buildText), i);
      if (!inserted)
        report(Check::versionListedTwice, childPointer(at, member::version), {childPointer(pointer, first->second)},
               "a version or build of its own",
               std::string(*version) + (buildText.empty() ? "" : " (" + std::string(buildText) + ")"));
      // For 1.0, 2.0, 1.5 only the second entry is reported, against the first; 1.5 is then
      // compared with 2.0 and is in order.
      if (newer != nullptr && isNewer(entry, *newer))
        report(Check::versionsOutOfOrder, childPointer(at, member::version), {childPointer(pointer, newerIndex)},
               "no newer than " + std::string(*textMember(*newer, member::version)), std::string(*version));
      // Set for each entry that can be compared, including a repeated or misplaced one, so it
      // means closest above and not highest so far.
      newer = &entry;
      newerIndex = i;
    }
  }

  // By version number, then, for equal versions that both have one, by build; dates decide nothing.
  static bool isNewer(const json::Value& entry, const json::Value& above) {
    // Both entries must have a version text, or the dereference is undefined; the loop in
    // versions() makes sure of it for the entry and for `newer`.
    std::weak_ordering order =
        compareVersions(*textMember(entry, member::version), *textMember(above, member::version));
    if (order == 0) {
      const std::optional<std::string_view> build = textMember(entry, member::buildVersion);
      const std::optional<std::string_view> aboveBuild = textMember(above, member::buildVersion);
      // With a build on one side only, the two stay equal and no order is reported.
      if (build && aboveBuild) order = compareVersions(*build, *aboveBuild);
    }
    return order > 0;
  }

  void osRange(const json::Value& entry, const std::string& at) {
    const std::optional<std::string_view> minimum = textMember(entry, member::minOSVersion);
    const std::optional<std::string_view> maximum = textMember(entry, "maxOSVersion");
    // Malformed bounds were reported when the rules ran, and comparing them would add a finding
    // about a range that cannot be read.
    if (!minimum || !maximum || !isOSVersionText(*minimum) || !isOSVersionText(*maximum)) return;
    // A minimum of 16.0 with a maximum of 15.4 is reported at the maximum, as expected "at least
    // 16.0" and found "15.4"; 16.0 with 16.0 passes.
    if (compareVersions(*minimum, *maximum) > 0)
      report(Check::osVersionsReversed, childPointer(at, "maxOSVersion"), {*maximum},
             "at least " + std::string(*minimum), std::string(*maximum));
  }

  void news(const json::Value& list) {
    // News belongs to no single app, so the identifier left by the last app must not be put on
    // these findings.
    bundleIdentifier_.reset();
    // Local to the call, as identifiers of news entries are compared only with each other and not
    // with those of apps.
    std::unordered_map<std::string_view, std::size_t> firstEntry;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json::Value& entry = list[i];
      std::string at = childPointer("/news", i);
      if (!isObject(entry, at, "news entry")) continue;
      for (const Rule& rule : kNewsRules) {
        const json::Value* value = member(entry, rule, at, "The news entry has");
        // The other members were fully checked inside member(); only these two are compared with
        // something outside the entry.
        if (value == nullptr || (rule.key != "identifier" && rule.key != "appID")) continue;
        const std::string_view text = value->text();
        if (rule.key == "identifier" && !text.empty()) {
          // As with apps, the first index is kept, so each later copy points to the first entry.
          // Empty identifiers do not get here.
          auto [first, inserted] = firstEntry.emplace(text, i);
          if (!inserted)
            report(Check::newsListedTwice, childPointer(at, rule.key), {childPointer("/news", first->second)},
                   "an identifier of its own", std::string(text));
        } else if (rule.key == "appID" && listed_.count(text) == 0) {
          report(Check::newsAppNotListed, childPointer(at, rule.key), {}, "the bundle identifier of a listed app",
                 std::string(text));
        }
      }
    }
  }
};

}  // namespace

// Makes a new Verifier for each call, so nothing found in one document affects the next. Findings
// reach the sink as they are made, in the order of the checks.
void verifyDocument(const json::Value& document, FindingSink& sink) {
  Verifier verifier(sink);
  verifier.source(document);
}

std::vector<Finding> verifyDocument(const json::Value& document) {
  FindingList list;
  verifyDocument(document, list);
  // The move is spelled out because a member of a local object is not moved on return by itself;
  // without it the whole list would be copied.
  return std::move(list.findings);
}

}  // namespace feedsmith
