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

#include "util/errors.h"
#include "util/json/value.h"

namespace feedsmith {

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

// Never throws for a wrong kind: a missing member and one that is not a string both give none. The
// searches, which must tell the two apart, use searchedText instead.
std::optional<std::string_view> textMember(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  if (member == nullptr || !member->isString()) return std::nullopt;
  return member->text();
}

namespace {

std::optional<std::string> memberText(const json::Value& value) {
  if (!value.isString()) return std::nullopt;
  return std::string(value.text());
}

// Only a member that is present and not a string throws, null included; a missing member, or an
// object that is not one, gives empty text. The message reads like: The "version" of version 2 of
// the app "a.b" in the source is null, not a string. With an empty owner it says: The "version"
// member is null, not a string.
std::string requiredTextIn(const json::Value& object, std::string_view key, std::string_view owner) {
  if (!object.isObject()) return {};
  const json::Value* member = object.find(key);
  if (member == nullptr) return {};
  std::optional<std::string> text = memberText(*member);
  if (!text) {
    const std::string name = "The \"" + std::string(key) + "\" ";
    throw DocumentError((owner.empty() ? name + "member" : name + "of " + std::string(owner)) + " is " +
                        describeKind(*member) + ", not a string.");
  }
  return std::move(*text);
}

// The member's text as the search reads it: damage fails the search or makes the entry no match.
// Only a build may be null, which reads as none.
std::optional<std::string> searchedText(const json::Value& entry, std::string_view key, const std::string& owner,
                                        Damaged damaged) {
  const json::Value* member = entry.find(key);
  // Absence gives empty text and not nullopt, because nullopt tells the callers that the entry is
  // damaged and cannot match. An entry without a build must stay a candidate.
  if (member == nullptr || (member->isNull() && key == member::buildVersion)) return std::string();
  if (damaged == Damaged::fails) return requiredTextIn(entry, key, owner);
  return memberText(*member);
}

// Returns the zero-based index of the first match, while messages count from 1. The search stops
// there, so even with Damaged::fails a damaged identifier further on goes unnoticed.
std::optional<std::size_t> findAppIn(const json::Value& apps, std::string_view bundleIdentifier, Damaged damaged) {
  if (!apps.isArray()) return std::nullopt;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    const json::Value& app = apps[i];
    // Elements that are not objects cannot be the app; they are left alone.
    if (!app.isObject()) continue;
    const std::string owner = "app " + std::to_string(i + 1) + " in the source's \"apps\"";
    std::optional<std::string> identifier = searchedText(app, member::bundleIdentifier, owner, damaged);
    if (identifier && *identifier == bundleIdentifier) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> findVersionIn(const json::Value& versions, std::string_view version, std::string_view build,
                                         std::string_view appIdentifier, Damaged damaged) {
  if (!versions.isArray()) return std::nullopt;
  std::optional<std::size_t> withoutBuild;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    const json::Value& entry = versions[j];
    if (!entry.isObject()) continue;
    const std::string owner =
        "version " + std::to_string(j + 1) + " of the app \"" + std::string(appIdentifier) + "\" in the source";
    // Both texts are read before comparing, so a damaged build fails an edit whatever the version says.
    std::optional<std::string> listedVersion = searchedText(entry, member::version, owner, damaged);
    std::optional<std::string> listedBuild = searchedText(entry, member::buildVersion, owner, damaged);
    if (!listedVersion || !listedBuild || *listedVersion != version) continue;
    if (!build.empty() && *listedBuild == build) return j;
    // Without a build to look for, the first entry without one is the match; later entries are not read.
    if (listedBuild->empty() && build.empty()) return j;
    // Reached only when a build is looked for: the entry is remembered, not returned, since the
    // exact build may still follow.
    if (listedBuild->empty() && !withoutBuild) withoutBuild = j;
  }
  return withoutBuild;
}

}  // namespace

std::string requiredText(const json::Value& object, std::string_view key, std::string_view owner) {
  return requiredTextIn(object, key, owner);
}

std::optional<std::size_t> findApp(const json::Value& apps, std::string_view bundleIdentifier, Damaged damaged) {
  return findAppIn(apps, bundleIdentifier, damaged);
}

std::optional<std::size_t> findVersion(const json::Value& versions, std::string_view version, std::string_view build,
                                       std::string_view appIdentifier, Damaged damaged) {
  return findVersionIn(versions, version, build, appIdentifier, damaged);
}

// Version 1.2 with build 34 gives "1.2 (34)"; an empty build leaves the version alone.
std::string versionLabel(std::string_view version, std::string_view build) {
  std::string label(version);
  if (!build.empty()) label += " (" + std::string(build) + ")";
  return label;
}

// With a build chosen the result has at most one index, which may be findVersion's fallback to an
// entry without a build. With none chosen it has every entry of that version, whatever its build,
// in ascending order.
std::vector<std::size_t> matchingVersions(const json::Value& versions, const VersionChoice& choice,
                                          std::string_view appIdentifier) {
  if (choice.build) {
    std::optional<std::size_t> found =
        findVersion(versions, choice.version, *choice.build, appIdentifier, Damaged::fails);
    if (found) return {*found};
    return {};
  }
  std::vector<std::size_t> found;
  if (!versions.isArray()) return found;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    if (!versions[j].isObject()) continue;
    const std::string owner =
        "version " + std::to_string(j + 1) + " of the app \"" + std::string(appIdentifier) + "\" in the source";
    // The build is not read here, so a damaged one does not stop this search, unlike the one
    // through findVersion.
    if (searchedText(versions[j], member::version, owner, Damaged::fails) == choice.version) found.push_back(j);
  }
  return found;
}

std::string entryLabel(const json::Value& entry) {
  return versionLabel(textMember(entry, member::version).value_or(""),
                      textMember(entry, member::buildVersion).value_or(""));
}

// Gives one label per element, damaged ones too, so a label's position is the index of its entry.
std::vector<std::string> listedVersionLabels(const json::Value& versions) {
  std::vector<std::string> labels;
  for (const json::Value& entry : versions.elements()) labels.push_back(entryLabel(entry));
  return labels;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '.' || c == '-' || c == '_' || c == ' '; }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A stretch of digits only or of non-digits only. The text is a view into the version being
// compared, which must outlive the run.
struct VersionRun {
  std::string_view text;
  bool number = false;
};

// Splits at separators and wherever digits meet other characters, after dropping one leading v:
// "v1.2-beta3" gives 1, 2, beta, 3. The separators leave no trace, so 1-2 and 1.2 compare as
// equal.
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
    // The character at i always passes the loop's test, so each run has at least one character and
    // the outer loop advances.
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
    // For digits that are all zeros the search returns npos, which min cuts to the length; 0 and
    // 000 both become empty and so equal.
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
  };
  a = significant(a);
  b = significant(b);
  if (a.size() != b.size()) return a.size() <=> b.size();
  // At equal length, the order of the digits as text is their order as numbers. Nothing is
  // converted, so nothing can overflow.
  return a.compare(b) <=> 0;
}

// Ignores case for ASCII letters only, and a text that begins the other comes first: "beta" is
// before "betas".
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
  // A text without digits comes before one with digits, so a missing build is older than build 1.
  if (leftCounts != rightCounts) return leftCounts <=> rightCounts;
  // An ended text reads as a 0 from there on, so against letters it is the later one.
  const VersionRun zero{"0", true};
  // Run by run, 1.10 is after 1.9 because 10 exceeds 9. 1.0 equals 1, as the missing run counts as
  // 0, and 1.0-beta is before 1.0, as beta meets that 0. Equivalent therefore does not mean the
  // same text, whereas findVersion compares exact text.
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

// The build decides only between equivalent versions: 1.0 (2) is before 1.0.0 (10).
std::weak_ordering compareReleases(std::string_view versionA, std::string_view buildA, std::string_view versionB,
                                   std::string_view buildB) {
  const std::weak_ordering byVersion = compareVersions(versionA, versionB);
  return byVersion != 0 ? byVersion : compareVersions(buildA, buildB);
}

// Returns the index to insert at. With 3.0, 2.0 and 1.0 listed, 2.5 gives 1 and 0.9 gives 3, the
// end. The list's own order is not checked: the first entry that is not newer decides.
std::size_t newestFirstPosition(const json::Value& versions, std::string_view version, std::string_view build) {
  if (!versions.isArray()) return 0;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    const std::optional<std::string_view> listed = textMember(versions[j], member::version);
    // An entry without a readable version cannot be ranked, so it is passed over.
    if (!listed) continue;
    const std::optional<std::string_view> listedBuild = textMember(versions[j], member::buildVersion);
    // Equality counts too, so a release goes in front of its equals.
    if (compareReleases(version, build, *listed, listedBuild.value_or(std::string_view())) >= 0) return j;
  }
  return versions.size();
}

// Follows findApp's rules: first match, zero-based index, and damage treated as the caller asks.
std::optional<std::size_t> findNews(const json::Value& news, std::string_view identifier, Damaged damaged) {
  if (!news.isArray()) return std::nullopt;
  for (std::size_t i = 0; i < news.size(); ++i) {
    if (!news[i].isObject()) continue;
    const std::string owner = "news entry " + std::to_string(i + 1) + " in the source's \"news\"";
    std::optional<std::string> listed = searchedText(news[i], member::identifier, owner, damaged);
    if (listed && *listed == identifier) return i;
  }
  return std::nullopt;
}

}  // namespace feedsmith
