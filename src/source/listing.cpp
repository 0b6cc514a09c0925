// The listing; see listing.h.
#include "source/listing.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/json/value.h"
#include "source/number_text.h"
#include "util/errors.h"

namespace feedsmith {

std::string describeKind(const Json& value, bool integerOrFloat) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::string: return "a string";
    case Json::value_t::number_float: return integerOrFloat ? "a floating-point number" : "a number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return integerOrFloat ? "an integer" : "a number";
    default:
      if (!isNumber(value)) return "a value of no JSON kind";
      if (!integerOrFloat) return "a number";
      return isInteger(value) ? "an integer" : "a floating-point number";
  }
}

std::string describeKind(const json::Value& value, bool integerOrFloat) {
  switch (value.kind()) {
    case json::Kind::null: return "null";
    case json::Kind::boolean: return "a boolean";
    case json::Kind::array: return "an array";
    case json::Kind::object: return "an object";
    case json::Kind::string: return "a string";
    case json::Kind::number:
      if (!integerOrFloat) return "a number";
      return value.isInteger() ? "an integer" : "a floating-point number";
  }
  return "a value of no JSON kind";
}

std::optional<std::string_view> textMember(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  if (member == nullptr || !member->isString()) return std::nullopt;
  return member->text();
}

const std::string* textMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto member = object.find(key);
  return member != object.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

namespace {

// The two trees the searches read, seen the same way.
struct TreeAccess {
  static bool isObject(const Json& value) { return value.is_object(); }
  static bool isArray(const Json& value) { return value.is_array(); }
  static std::size_t size(const Json& value) { return value.size(); }
  static const Json& at(const Json& value, std::size_t i) { return value[i]; }
  static const Json* find(const Json& object, std::string_view key) {
    auto member = object.find(key);
    return member == object.end() ? nullptr : &*member;
  }
  static bool isNull(const Json& value) { return value.is_null(); }
  static std::optional<std::string> text(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  }

  static bool isObject(const json::Value& value) { return value.isObject(); }
  static bool isArray(const json::Value& value) { return value.isArray(); }
  static std::size_t size(const json::Value& value) { return value.size(); }
  static const json::Value& at(const json::Value& value, std::size_t i) { return value[i]; }
  static const json::Value* find(const json::Value& object, std::string_view key) { return object.find(key); }
  static bool isNull(const json::Value& value) { return value.isNull(); }
  static std::optional<std::string> text(const json::Value& value) {
    if (!value.isString()) return std::nullopt;
    return std::string(value.text());
  }
};

template <typename Tree>
std::string requiredTextIn(const Tree& object, std::string_view key, std::string_view owner) {
  if (!TreeAccess::isObject(object)) return {};
  const Tree* member = TreeAccess::find(object, key);
  if (member == nullptr) return {};
  std::optional<std::string> text = TreeAccess::text(*member);
  if (!text) {
    const std::string name = "The \"" + std::string(key) + "\" ";
    throw DocumentError((owner.empty() ? name + "member" : name + "of " + std::string(owner)) + " is " +
                        describeKind(*member) + ", not a string.");
  }
  return std::move(*text);
}

// The member's text as the search reads it: damage fails the search or makes the entry no match.
// Only a build may be null, which reads as none.
template <typename Tree>
std::optional<std::string> searchedText(const Tree& entry, std::string_view key, const std::string& owner,
                                        Damaged damaged) {
  const Tree* member = TreeAccess::find(entry, key);
  if (member == nullptr || (TreeAccess::isNull(*member) && key == member::buildVersion)) return std::string();
  if (damaged == Damaged::fails) return requiredTextIn(entry, key, owner);
  return TreeAccess::text(*member);
}

template <typename Tree>
std::optional<std::size_t> findAppIn(const Tree& apps, std::string_view bundleIdentifier, Damaged damaged) {
  if (!TreeAccess::isArray(apps)) return std::nullopt;
  for (std::size_t i = 0; i < TreeAccess::size(apps); ++i) {
    const Tree& app = TreeAccess::at(apps, i);
    // Elements that are not objects cannot be the app; they are left alone.
    if (!TreeAccess::isObject(app)) continue;
    const std::string owner = "app " + std::to_string(i + 1) + " in the source's \"apps\"";
    std::optional<std::string> identifier = searchedText(app, member::bundleIdentifier, owner, damaged);
    if (identifier && *identifier == bundleIdentifier) return i;
  }
  return std::nullopt;
}

template <typename Tree>
std::optional<std::size_t> findVersionIn(const Tree& versions, std::string_view version, std::string_view build,
                                         std::string_view appIdentifier, Damaged damaged) {
  if (!TreeAccess::isArray(versions)) return std::nullopt;
  std::optional<std::size_t> withoutBuild;
  for (std::size_t j = 0; j < TreeAccess::size(versions); ++j) {
    const Tree& entry = TreeAccess::at(versions, j);
    if (!TreeAccess::isObject(entry)) continue;
    const std::string owner =
        "version " + std::to_string(j + 1) + " of the app \"" + std::string(appIdentifier) + "\" in the source";
    // Both texts are read before comparing, so a damaged build fails an edit whatever the version says.
    std::optional<std::string> listedVersion = searchedText(entry, member::version, owner, damaged);
    std::optional<std::string> listedBuild = searchedText(entry, member::buildVersion, owner, damaged);
    if (!listedVersion || !listedBuild || *listedVersion != version) continue;
    if (!build.empty() && *listedBuild == build) return j;
    // Without a build to look for, the first entry without one is the match; later entries are not read.
    if (listedBuild->empty() && build.empty()) return j;
    if (listedBuild->empty() && !withoutBuild) withoutBuild = j;
  }
  return withoutBuild;
}

}  // namespace

std::string requiredText(const Json& object, std::string_view key, std::string_view owner) {
  return requiredTextIn(object, key, owner);
}

std::string requiredText(const json::Value& object, std::string_view key, std::string_view owner) {
  return requiredTextIn(object, key, owner);
}

std::optional<std::size_t> findApp(const Json& apps, std::string_view bundleIdentifier, Damaged damaged) {
  return findAppIn(apps, bundleIdentifier, damaged);
}

std::optional<std::size_t> findApp(const json::Value& apps, std::string_view bundleIdentifier, Damaged damaged) {
  return findAppIn(apps, bundleIdentifier, damaged);
}

std::optional<std::size_t> findVersion(const Json& versions, std::string_view version, std::string_view build,
                                       std::string_view appIdentifier, Damaged damaged) {
  return findVersionIn(versions, version, build, appIdentifier, damaged);
}

std::optional<std::size_t> findVersion(const json::Value& versions, std::string_view version, std::string_view build,
                                       std::string_view appIdentifier, Damaged damaged) {
  return findVersionIn(versions, version, build, appIdentifier, damaged);
}

std::string versionLabel(std::string_view version, std::string_view build) {
  std::string label(version);
  if (!build.empty()) label += " (" + std::string(build) + ")";
  return label;
}

std::vector<std::size_t> matchingVersions(const Json& versions, const VersionChoice& choice,
                                          std::string_view appIdentifier) {
  if (choice.build) {
    std::optional<std::size_t> found =
        findVersion(versions, choice.version, *choice.build, appIdentifier, Damaged::fails);
    if (found) return {*found};
    return {};
  }
  std::vector<std::size_t> found;
  if (!versions.is_array()) return found;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    if (!versions[j].is_object()) continue;
    const std::string owner =
        "version " + std::to_string(j + 1) + " of the app \"" + std::string(appIdentifier) + "\" in the source";
    if (searchedText(versions[j], member::version, owner, Damaged::fails) == choice.version) found.push_back(j);
  }
  return found;
}

std::vector<std::string> listedVersionLabels(const Json& versions) {
  std::vector<std::string> labels;
  if (!versions.is_array()) return labels;
  for (const Json& entry : versions) {
    const std::string* version = textMember(entry, member::version);
    const std::string* build = textMember(entry, member::buildVersion);
    labels.push_back(versionLabel(version ? *version : "", build ? *build : ""));
  }
  return labels;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '.' || c == '-' || c == '_' || c == ' '; }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct VersionRun {
  std::string_view text;
  bool number = false;
};

std::vector<VersionRun> versionRuns(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  std::vector<VersionRun> runs;
  std::size_t i = 0;
  while (i < text.size()) {
    if (isSeparator(text[i])) {
      ++i;
      continue;
    }
    const bool number = isDigit(text[i]);
    std::size_t end = i;
    while (end < text.size() && !isSeparator(text[end]) && isDigit(text[end]) == number) ++end;
    runs.push_back({text.substr(i, end - i), number});
    i = end;
  }
  return runs;
}

// Digit runs of any length, as numbers: without leading zeros, the longer is the larger.
std::weak_ordering compareNumbers(std::string_view a, std::string_view b) {
  auto significant = [](std::string_view digits) {
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
  };
  a = significant(a);
  b = significant(b);
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::weak_ordering compareLetters(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(lowered(a[i]));
    const unsigned char y = static_cast<unsigned char>(lowered(b[i]));
    if (x != y) return x <=> y;
  }
  return a.size() <=> b.size();
}

bool hasDigit(const std::vector<VersionRun>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const VersionRun& run) { return run.number; });
}

}  // namespace

std::weak_ordering compareVersions(std::string_view a, std::string_view b) {
  const std::vector<VersionRun> left = versionRuns(a), right = versionRuns(b);
  const bool leftCounts = hasDigit(left), rightCounts = hasDigit(right);
  if (leftCounts != rightCounts) return leftCounts <=> rightCounts;
  // An ended text reads as a 0 from there on, so against letters it is the later one.
  const VersionRun zero{"0", true};
  for (std::size_t i = 0; i < left.size() || i < right.size(); ++i) {
    const VersionRun& x = i < left.size() ? left[i] : zero;
    const VersionRun& y = i < right.size() ? right[i] : zero;
    std::weak_ordering order = std::weak_ordering::equivalent;
    if (x.number && y.number) order = compareNumbers(x.text, y.text);
    else if (!x.number && !y.number) order = compareLetters(x.text, y.text);
    else order = x.number ? std::weak_ordering::greater : std::weak_ordering::less;
    if (order != 0) return order;
  }
  return std::weak_ordering::equivalent;
}

std::weak_ordering compareReleases(std::string_view versionA, std::string_view buildA, std::string_view versionB,
                                   std::string_view buildB) {
  const std::weak_ordering byVersion = compareVersions(versionA, versionB);
  return byVersion != 0 ? byVersion : compareVersions(buildA, buildB);
}

std::size_t newestFirstPosition(const Json& versions, std::string_view version, std::string_view build) {
  if (!versions.is_array()) return 0;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    const std::string* listed = textMember(versions[j], member::version);
    if (listed == nullptr) continue;
    const std::string* listedBuild = textMember(versions[j], member::buildVersion);
    if (compareReleases(version, build, *listed, listedBuild != nullptr ? *listedBuild : std::string_view()) >= 0)
      return j;
  }
  return versions.size();
}

std::optional<std::size_t> findNews(const Json& news, std::string_view identifier, Damaged damaged) {
  if (!news.is_array()) return std::nullopt;
  for (std::size_t i = 0; i < news.size(); ++i) {
    if (!news[i].is_object()) continue;
    const std::string owner = "news entry " + std::to_string(i + 1) + " in the source's \"news\"";
    std::optional<std::string> listed = searchedText(news[i], member::identifier, owner, damaged);
    if (listed && *listed == identifier) return i;
  }
  return std::nullopt;
}

}  // namespace feedsmith
