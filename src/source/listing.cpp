// The listing; see listing.h.
#include "source/listing.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

const std::string* textMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto member = object.find(key);
  return member != object.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

std::string requiredText(const Json& object, std::string_view key, std::string_view owner) {
  if (!object.is_object()) return {};
  auto member = object.find(key);
  if (member == object.end()) return {};
  if (!member->is_string()) {
    const std::string name = "The \"" + std::string(key) + "\" ";
    throw DocumentError((owner.empty() ? name + "member" : name + "of " + std::string(owner)) + " is " +
                        describeKind(*member) + ", not a string.");
  }
  return member->get<std::string>();
}

namespace {

// The member's text as the search reads it: damage fails the search or makes the entry no match.
// Only a build may be null, which reads as none.
std::optional<std::string> searchedText(const Json& entry, std::string_view key, const std::string& owner,
                                        Damaged damaged) {
  auto member = entry.find(key);
  if (member == entry.end() || (member->is_null() && key == member::buildVersion)) return std::string();
  if (damaged == Damaged::fails) return requiredText(entry, key, owner);
  if (!member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

std::optional<std::size_t> findApp(const Json& apps, std::string_view bundleIdentifier, Damaged damaged) {
  if (!apps.is_array()) return std::nullopt;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    // Elements that are not objects cannot be the app; they are left alone.
    if (!apps[i].is_object()) continue;
    const std::string owner = "app " + std::to_string(i + 1) + " in the source's \"apps\"";
    std::optional<std::string> identifier = searchedText(apps[i], member::bundleIdentifier, owner, damaged);
    if (identifier && *identifier == bundleIdentifier) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> findVersion(const Json& versions, std::string_view version, std::string_view build,
                                       std::string_view appIdentifier, Damaged damaged) {
  if (!versions.is_array()) return std::nullopt;
  std::optional<std::size_t> withoutBuild;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    const Json& entry = versions[j];
    if (!entry.is_object()) continue;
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
