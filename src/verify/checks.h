// Every rule verify applies, one row each: its code, its severity and its
// message, so a reader sees all of them on one screen and a change of severity
// is one line. A check never spells its own severity or sentence: it names its
// row and hands over the parts that fill the message's "{}" marks, in order.
// A new check is a new name in `Check` and its row, in the same place. The
// messages of values that options share with the source are value_checks'.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "source/value_checks.h"
#include "verify/finding.h"

namespace feedsmith {

// Ties each check to fixed wording and severity through its position: the number behind a name
// here is the index of its row in the table. The table is tested against these names at compile
// time, which lets rowOf index it without searching. A caller passes a name and the message parts
// to finding(), which reads the row and returns a finished Finding. Names and rows therefore have
// to be added, moved or removed together, or the build stops.
enum class Check {
  // The document's form and values.
  sourceNotObject,
  // Takes two parts, the owner with its verb and the key: "The app has" and "size" give: The app
  // has no "size" member.
  missingMember,
  // Takes the key, the kind found and the kind needed, so a null size in a version reads: The
  // "size" member is null, not an integer.
  wrongKind,
  entryNotObject,
  screenshotNotAddress,
  emptyText,
  // Kept apart from emptyText because an empty app description is a warning, while an empty name
  // or identifier is an error.
  emptyDescription,
  invalidAddress,
  plainHttp,
  placeholderDownload,
  placeholderImage,
  invalidTintColor,
  shortTintColor,
  invalidDate,
  zonelessDate,
  invalidSize,
  invalidDigest,
  invalidOSVersion,
  // Raised only when both bounds are well formed; a malformed one gets invalidOSVersion instead.
  // Equal bounds are allowed.
  osVersionsReversed,
  screenshotSize,
  // The part is the pointer of the first app with the identifier, so a third copy also points to
  // the first and not to the second.
  appListedTwice,
  placeholderDeveloper,
  placeholderDescription,
  entitlementNotText,
  usageDescriptionNotText,
  // Excludes olderShape: this one is for an app with neither versions nor any release member of
  // its own.
  noVersions,
  // One release member on the app is enough to choose this over noVersions; the release members
  // still absent are then reported as missing.
  olderShape,
  // Compares only members present on both sides, and takes the first entry in "versions" as the
  // newest.
  releaseDisagrees,
  // Version and build count together, so 1.2 (5) and 1.2 (6) are different entries, while two
  // entries of 1.2 without a build are duplicates.
  versionListedTwice,
  // For a digest that is absent or null; one that is present but malformed is invalidDigest.
  noDigest,
  // Each entry is compared with the closest usable one above it, not with the whole list.
  versionsOutOfOrder,
  // For an absent or null identifier; one of another JSON kind is reported as wrongKind only.
  noIdentifier,
  unknownCategory,
  // An empty "appPermissions" object is enough to avoid this, as only absence or null raises it.
  noPermissions,
  featuredNotListed,
  // Entries with an empty identifier are not compared with each other; they get emptyText instead.
  newsListedTwice,
  newsAppNotListed,
  // A package compared with its entries.
  packageUnreadable,
  appNotListed,
  versionNotListed,
  otherApp,
  otherVersion,
  otherBuild,
  sizeDiffers,
  digestDiffers,
  minimumOSDiffers,
  entitlementUndeclared,
  entitlementMissing,
  usageUndeclared,
  usageDiffers,
  usageMissing,
  // What the source points to.
  downloadFailed,
  // Takes the address and the reason. The row adds the closing full stop, so the reason should
  // come without one.
  imageUnreachable,
  notAnImage,
  // rowsInOrder() takes this as the last name when it counts the rows. A check added after it must
  // replace it there, or the build fails.
  screenshotSizeDiffers,
};

// The check is stored in its own row only so that rowsInOrder() can compare it with the row's
// position; lookups go by index and do not read it.
struct CheckRow {
  Check check;
  std::string_view code;  // stable, for scripts and documentation: kebab case
  Severity severity;
  std::string_view message;  // a sentence; "{}" marks are filled in order
};

using S = Severity;
// The number of "{}" marks in a row has to match the parts its callers pass, which the compiler
// does not test. A mark at the very end leaves the punctuation to the part: packageUnreadable
// needs a reason that closes its own sentence.
inline constexpr CheckRow kChecks[] = {
    // clang-format off
    {Check::sourceNotObject,         "source-not-object",        S::error,   "The source is {}, not a JSON object."},
    {Check::missingMember,           "missing-member",           S::error,   "{} no \"{}\" member."},
    {Check::wrongKind,               "wrong-kind",               S::error,   "The \"{}\" member is {}, not {}."},
    {Check::entryNotObject,          "entry-not-object",         S::error,   "The {} is {}, not an object."},
    {Check::screenshotNotAddress,    "screenshot-not-address",   S::error,   "The screenshot is {}, not an address or an object."},
    {Check::emptyText,               "empty-text",               S::error,   "The \"{}\" member is empty; clients show nothing or refuse the entry."},
    {Check::emptyDescription,        "empty-description",        S::warning, "The app's description is empty."},
    {Check::invalidAddress,          "invalid-address",          S::error,   "The address is not an absolute http or https address, such as https://acme.example; clients cannot resolve it."},
    {Check::plainHttp,               "plain-http",               S::warning, kPlainHttpReason},
    {Check::placeholderDownload,     "placeholder-download",     S::warning, "The download URL is the placeholder this tool writes; upload the .ipa to your server, then change the `downloadURL` for this version."},
    {Check::placeholderImage,        "placeholder-image",        S::warning, "The image is a placeholder this tool writes; replace it with an image of your own."},
    {Check::invalidTintColor,        "invalid-tint-color",       S::error,   kInvalidTintColorMessage},
    {Check::shortTintColor,          "short-tint-color",         S::warning, kShortTintReason},
    {Check::invalidDate,             "invalid-date",             S::error,   kInvalidReleaseDateMessage},
    {Check::zonelessDate,            "zoneless-date",            S::warning, kZonelessDateReason},
    {Check::invalidSize,             "invalid-size",             S::error,   "Size must be a positive integer of at most 64 bits."},
    {Check::invalidDigest,           "invalid-digest",           S::error,   "SHA-256 must be 64 lower-case hexadecimal digits."},
    {Check::invalidOSVersion,        "invalid-os-version",       S::error,   "{} OS version must be numbers joined by periods."},
    {Check::osVersionsReversed,      "os-versions-reversed",     S::error,   "The minimum OS version is above the maximum, {}; no device can install this version."},
    {Check::screenshotSize,          "screenshot-size",          S::error,   "Screenshot {} must be positive."},
    {Check::appListedTwice,          "app-listed-twice",         S::error,   "Another app with this bundle identifier comes first, at {}; only the first is ever updated."},
    {Check::placeholderDeveloper,    "placeholder-developer",    S::warning, "The developer name is the placeholder this tool writes; replace it with the developer's name."},
    {Check::placeholderDescription,  "placeholder-description",  S::warning, "The app's description is the placeholder this tool writes; replace it with your own."},
    {Check::entitlementNotText,      "entitlement-not-text",     S::error,   "An entitlement is {}, not its name as a string."},
    {Check::usageDescriptionNotText, "usage-description-not-text", S::error, "A usage description is {}, not a string."},
    {Check::noVersions,              "no-versions",              S::error,   "The app lists no versions."},
    {Check::olderShape,              "older-shape",              S::warning, "The app lists its release only in the older shape, on the app itself; newer clients merely fall back to it, so list it in \"versions\" too."},
    {Check::releaseDisagrees,        "release-disagrees",        S::warning, "The app's own \"{}\" differs from its newest version's; older clients offer another release than newer ones."},
    {Check::versionListedTwice,      "version-listed-twice",     S::error,   "This version and build are listed before, at {}."},
    {Check::noDigest,                "no-digest",                S::warning, "The version has no SHA-256 digest, so clients cannot check the download."},
    {Check::versionsOutOfOrder,      "versions-out-of-order",    S::warning, "This version is newer than the one listed before it, at {}; clients show the first version as the latest."},
    {Check::noIdentifier,            "no-identifier",            S::warning, "The source has no \"identifier\"; clients keep subscriptions by it, and one refuses a source without it."},
    {Check::unknownCategory,         "unknown-category",         S::warning, "The category is not one clients know; they show the app under \"other\"."},
    {Check::noPermissions,           "no-permissions",           S::warning, "The app declares no \"appPermissions\"; clients that enforce permissions refuse its package if it asks for any."},
    {Check::featuredNotListed,       "featured-not-listed",      S::warning, "The featured app is not listed in the source; clients show nothing for it."},
    {Check::newsListedTwice,         "news-listed-twice",        S::error,   "Another news entry with this identifier comes first, at {}; clients show only one of them."},
    {Check::newsAppNotListed,        "news-app-not-listed",      S::warning, "The news entry's app is not listed in the source; clients open nothing for it."},

    {Check::packageUnreadable,       "package-unreadable",       S::error,   "The package {} cannot be read: {}"},
    {Check::appNotListed,            "app-not-listed",           S::error,   "The package {} holds an app the source does not list."},
    {Check::versionNotListed,        "version-not-listed",       S::error,   "The package {} holds a version the app does not list."},
    {Check::otherApp,                "other-app",                S::error,   "The package {} holds another app."},
    {Check::otherVersion,            "other-version",            S::error,   "The package {} holds another version of the app."},
    {Check::otherBuild,              "other-build",              S::error,   "The package {} holds another build of this version."},
    {Check::sizeDiffers,             "size-differs",             S::error,   "The size does not match the package {}; clients refuse the download."},
    {Check::digestDiffers,           "digest-differs",           S::error,   "The SHA-256 digest does not match the package {}; clients refuse the download."},
    {Check::minimumOSDiffers,        "minimum-os-differs",       S::error,   "The minimum OS version does not match the package {}."},
    {Check::entitlementUndeclared,   "entitlement-undeclared",   S::error,   "The package {} has an entitlement the app does not declare; clients refuse the app."},
    {Check::entitlementMissing,      "entitlement-missing",      S::warning, "The app declares an entitlement the package {} does not have."},
    {Check::usageUndeclared,         "usage-undeclared",         S::error,   "The package {} has a usage description the app does not declare; clients refuse the app."},
    {Check::usageDiffers,            "usage-differs",            S::warning, "The usage description differs from the package {}'s."},
    {Check::usageMissing,            "usage-missing",            S::warning, "The app declares a usage description the package {} does not have."},

    {Check::downloadFailed,          "download-failed",          S::error,   "{}"},
    {Check::imageUnreachable,        "image-unreachable",        S::warning, "The image at {} cannot be fetched: {}."},
    {Check::notAnImage,              "not-an-image",             S::warning, "The address {} does not answer with an image."},
    {Check::screenshotSizeDiffers,   "screenshot-size-differs",  S::warning, "The screenshot's listed size differs from the image at {}."},
    // clang-format on
};

// The rows stand in the order of `Check`, so a check finds its row by position.
constexpr bool rowsInOrder() {
  // Finds the first row out of place: with two neighbouring rows swapped, the earlier position
  // already holds the wrong check.
  for (std::size_t i = 0; i < std::size(kChecks); ++i)
    if (kChecks[i].check != static_cast<Check>(i)) return false;
  // The loop alone would accept a table that lacks its last rows, since those present still match.
  // Enumerators count from 0, so the last one's value plus 1 is the number of rows needed.
  return std::size(kChecks) == static_cast<std::size_t>(Check::screenshotSizeDiffers) + 1;
}
// rowOf depends on this: without it, a misplaced row would give a check another check's code,
// severity and message.
static_assert(rowsInOrder(), "every check has one row, in the order of Check");

// Has no bounds test of its own, so `check` must be one of the named enumerators; a number cast to
// Check could read past the table.
constexpr const CheckRow& rowOf(Check check) { return kChecks[static_cast<std::size_t>(check)]; }

// The finding of `check` at `pointer`: the row's severity, and its message with `parts` in its "{}" marks.
Finding finding(Check check, std::string pointer, std::optional<std::string> bundleIdentifier,
                std::initializer_list<std::string_view> parts, std::optional<std::string> expected,
                std::optional<std::string> found);

}  // namespace feedsmith
