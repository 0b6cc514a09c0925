// The listing: how a source lists its apps, their versions and its news, read
// the one way every command reads it.
//
// An app is the first app object whose "bundleIdentifier" is the package's,
// compared byte for byte. A version is the entry whose "version" is the
// package's and whose "buildVersion" is the package's build; where no entry
// has that build, the first entry of that version without a build (one this
// tool wrote before it recorded builds). The same version with another build
// is another release. A news entry is the first whose "identifier" is the one
// asked for. Merge, app edits, news edits and verify all find entries here, so
// what `update` refreshes is what `verify` checks.
//
// Versions are ordered newest first, by one comparison of version texts (and
// of builds where the versions are equal); the merge places a new entry by it
// and verify checks the order by it.
//
// Members are read here too, by names tied to the records' key tables, and a
// member of the wrong JSON kind is described in one wording. Every command
// reads a source into the JSON layer's document, so there is one tree to read.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source/records.h"
#include "util/json/value.h"

namespace feedsmith {

// `name` when it is one of `keys`; any other name does not compile, so a member
// named here cannot drift from the record it belongs to.
template <std::size_t N>
consteval std::string_view memberOf(const std::array<std::string_view, N>& keys, std::string_view name) {
  for (std::string_view key : keys)
    if (key == name) return key;
  throw "not a member of this record";  // reached only at compile time, where it is an error
}

namespace member {
inline constexpr std::string_view apps = memberOf(Source::CodingKeys, "apps");
inline constexpr std::string_view name = memberOf(Source::CodingKeys, "name");
inline constexpr std::string_view identifier = memberOf(Source::CodingKeys, "identifier");
inline constexpr std::string_view featuredApps = memberOf(Source::CodingKeys, "featuredApps");
inline constexpr std::string_view news = memberOf(Source::CodingKeys, "news");
static_assert(identifier == memberOf(NewsEntry::CodingKeys, "identifier"));
inline constexpr std::string_view bundleIdentifier = memberOf(App::CodingKeys, "bundleIdentifier");
inline constexpr std::string_view versions = memberOf(App::CodingKeys, "versions");
inline constexpr std::string_view iconURL = memberOf(App::CodingKeys, "iconURL");
inline constexpr std::string_view tintColor = memberOf(App::CodingKeys, "tintColor");
inline constexpr std::string_view screenshots = memberOf(App::CodingKeys, "screenshots");
inline constexpr std::string_view iphone = memberOf(ScreenshotDevices::CodingKeys, "iphone");
inline constexpr std::string_view ipad = memberOf(ScreenshotDevices::CodingKeys, "ipad");
inline constexpr std::string_view appPermissions = memberOf(App::CodingKeys, "appPermissions");
inline constexpr std::string_view version = memberOf(AppVersion::CodingKeys, "version");
inline constexpr std::string_view buildVersion = memberOf(AppVersion::CodingKeys, "buildVersion");
inline constexpr std::string_view size = memberOf(AppVersion::CodingKeys, "size");
inline constexpr std::string_view sha256 = memberOf(AppVersion::CodingKeys, "sha256");
inline constexpr std::string_view minOSVersion = memberOf(AppVersion::CodingKeys, "minOSVersion");
inline constexpr std::string_view downloadURL = memberOf(AppVersion::CodingKeys, "downloadURL");
}  // namespace member

// The release older sources list on the app itself, and the version member each one mirrors.
// The app-level names belong to no record: the tool never writes that shape, it only keeps it current.
inline constexpr std::pair<std::string_view, std::string_view> kAppLevelVersionMembers[] = {
    {"version", memberOf(AppVersion::CodingKeys, "version")},
    {"versionDate", memberOf(AppVersion::CodingKeys, "date")},
    {"versionDescription", memberOf(AppVersion::CodingKeys, "localizedDescription")},
    {"downloadURL", memberOf(AppVersion::CodingKeys, "downloadURL")},
    {"size", memberOf(AppVersion::CodingKeys, "size")},
};

// "a number", "an object", "null": how a JSON value's kind reads in a
// sentence; with `integerOrFloat`, a number reads as "an integer" or "a
// floating-point number", for checks that need the one or the other.
std::string describeKind(const json::Value& value, bool integerOrFloat = false);

// The member's text where `object` is an object holding it as a string; nothing otherwise.
std::optional<std::string_view> textMember(const json::Value& object, std::string_view key);

// The member's text; empty when `object` is not an object or lacks the member.
// Any other kind, null included, throws DocumentError: "The "key" member is
// an array, not a string.", or with `owner` (such as "app 2 in the source's
// "apps"") "The "key" of <owner> is an array, not a string.".
std::string requiredText(const json::Value& object, std::string_view key, std::string_view owner = {});

// How a member of the wrong kind is taken while searching: an edit cannot go
// on past it (DocumentError), while verify reports it elsewhere and looks on.
enum class Damaged { fails, skipped };

// The position in `apps` of the first app object with this bundle identifier.
// An app without one matches the empty identifier.
std::optional<std::size_t> findApp(const json::Value& apps, std::string_view bundleIdentifier, Damaged damaged);

// The position in `versions` of the entry for this version and build, by the
// rule above; `appIdentifier` names the app in messages. With Damaged::fails,
// every entry's "version" and "buildVersion" are read, so a damaged one is
// reported even where the version differs.
std::optional<std::size_t> findVersion(const json::Value& versions, std::string_view version, std::string_view build,
                                       std::string_view appIdentifier, Damaged damaged);

// What a command names to pick one listed version: the version and, where it
// has to tell builds apart, the build.
struct VersionChoice {
  std::string version;
  std::optional<std::string> build;
};

// "2.1 (45)", "2.1": how messages name an entry or a choice.
std::string versionLabel(std::string_view version, std::string_view build);

// The positions in `versions` of the entries `choice` means: with a build,
// the one entry the rule above finds; without one, every entry of that
// version, whatever its build. Damaged entries fail as with Damaged::fails.
std::vector<std::size_t> matchingVersions(const json::Value& versions, const VersionChoice& choice,
                                          std::string_view appIdentifier);

// The label of one entry, by its "version" and "buildVersion" texts (empty where it has none).
std::string entryLabel(const json::Value& entry);
// The labels of every entry of `versions`, in order, for messages that say what is listed.
std::vector<std::string> listedVersionLabels(const json::Value& versions);

// How two version texts (or two build texts) compare, as publishers number
// releases: a leading "v" or "V" is ignored; the text is read as runs of digits
// and runs of other characters, which ".", "-", "_" and space only divide;
// digit runs compare as numbers, and a missing trailing number counts as 0
// ("1.0" equals "1.0.0"); where one text has letters and the other a number or
// nothing more, the letters are a pre-release and earlier ("2.0b1" before
// "2.0" before "2.0.1"); two letter runs compare as text, ignoring ASCII case.
// A text with no digit at all is older than any with one. `less` means older.
std::weak_ordering compareVersions(std::string_view a, std::string_view b);

// Two releases: by version, then, where the versions are equal, by build.
std::weak_ordering compareReleases(std::string_view versionA, std::string_view buildA, std::string_view versionB,
                                   std::string_view buildB);

// Where a new entry of this version and build goes in newest-first `versions`:
// before the first entry it is not older than. Entries that are not objects or
// whose version is not a text are passed over.
std::size_t newestFirstPosition(const json::Value& versions, std::string_view version, std::string_view build);

// The position in `news` of the first entry object whose "identifier" is
// `identifier`, compared byte for byte.
std::optional<std::size_t> findNews(const json::Value& news, std::string_view identifier, Damaged damaged);

}  // namespace feedsmith
