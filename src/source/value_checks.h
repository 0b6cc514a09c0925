// What a valid address and tint colour are in a source, and the checks attached
// to option values. Each check returns the text unchanged or throws
// ValidationError with the message the user sees.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace feedsmith {

// What a refused value is told; verify reports a bad value in a source with the same words.
inline constexpr const char* kInvalidURLMessage = "URL is in an invalid format.";
inline constexpr const char* kInvalidTintColorMessage = "Tint color must be a valid RGB hexadecimal value.";
inline constexpr const char* kInvalidIdentifierMessage =
    "An identifier is reverse-DNS text of at least two labels, such as com.example.apps: letters, digits and \"-\", "
    "with \".\" between the labels.";
inline constexpr const char* kInvalidReleaseDateMessage =
    "Date must be provided in valid ISO 8601 format (yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ).";

// True when uriparser reads `text` as an RFC 3986 URI reference (the empty text is refused).
bool isValidURLReference(std::string_view text);
// Three, six or eight characters after trimming, the first a hexadecimal digit.
bool isValidHexColor(std::string_view text);
std::string checkURL(std::string_view text);          // "URL is in an invalid format."
std::string checkTintColor(std::string_view text);    // "Tint color must be a valid RGB hexadecimal value."
std::string checkReleaseDate(std::string_view text);  // the ISO 8601 message
// Letters, digits and "-" in at least two labels that "." divides, none empty.
bool isReverseDNS(std::string_view text);
std::string checkIdentifier(std::string_view text);  // kInvalidIdentifierMessage

// The app categories clients know, in their documented spelling; clients show
// an app of any other category under "other".
inline constexpr std::array<std::string_view, 8> kAppCategories = {
    "developer", "entertainment", "games", "lifestyle", "other", "photo-video", "social", "utilities"};
// The documented spelling of `text` when it names a category, letter case aside.
std::optional<std::string_view> knownCategory(std::string_view text);
// The category closest to `text`: one it begins or that begins it, else the
// fewest single-letter edits, letter case aside; the earlier one on a tie.
std::string_view nearestCategory(std::string_view text);
// The category check of an option value: a known one in its documented
// spelling, anything else as typed (written, and warned about, by the caller).
std::string checkCategory(std::string_view text);

}  // namespace feedsmith
