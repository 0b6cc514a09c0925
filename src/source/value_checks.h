// What a valid address, tint colour and release date are in a source: one rule
// each, which the option checks of `new` and `update` and the format checks of
// `verify` both apply, so that what one writes the other accepts.
//
// A rule judges a text as fine, as a warning (clients read it, probably not as
// meant) or as an error (clients fail on it). An option value that is an error
// is refused; one that is a warning is written, and the user is told why.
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
// What an address must be, after the option's name or "The address".
inline constexpr const char* kAbsoluteAddressNeed =
    "needs an absolute http or https address, such as https://acme.example";

enum class Verdict { fine, warning, error };

// A rule's verdict, and for a warning why.
struct Judgement {
  Verdict verdict = Verdict::fine;
  std::string_view reason;  // a sentence for a warning; empty when fine
};

inline constexpr std::string_view kPlainHttpReason =
    "The address is plain http, so clients fetch it unencrypted; use https where the server offers it.";
inline constexpr std::string_view kShortTintReason =
    "The tint colour has 3 or 8 digits; clients read 6, and some read these wrongly.";
inline constexpr std::string_view kZonelessDateReason =
    "The date has a time without a zone or without seconds; clients read it in their own zone or not at all.";

// True when uriparser reads `text` as an RFC 3986 URI reference (the empty text is refused).
bool isValidURLReference(std::string_view text);
// An absolute http or https URI with a host, as clients need it: error otherwise;
// plain http is a warning.
Judgement judgeAddress(std::string_view text);
// Six hexadecimal digits after an optional "#" are fine, three or eight a warning, anything else an error.
Judgement judgeTintColor(std::string_view text);
// A date clients read (see release_date.h) is fine; a time without zone or seconds is a warning.
Judgement judgeReleaseDate(std::string_view text);

// The option checks: the text unchanged, or ValidationError with the message the user sees.
std::string checkURL(std::string_view text);          // "<option> needs an absolute http or https address, ..."
std::string checkTintColor(std::string_view text);    // "Tint color must be a valid RGB hexadecimal value."
std::string checkReleaseDate(std::string_view text);  // the ISO 8601 message
// Letters, digits and "-" in at least two labels that "." divides, none empty.
bool isReverseDNS(std::string_view text);
std::string checkIdentifier(std::string_view text);  // kInvalidIdentifierMessage

// The app categories clients know, in their documented spelling; clients show
// an app of any other category under "other".
inline constexpr std::array<std::string_view, 8> kAppCategories = {"developer", "entertainment", "games",  "lifestyle",
                                                                   "other",     "photo-video",   "social", "utilities"};
// The documented spelling of `text` when it names a category, letter case aside.
std::optional<std::string_view> knownCategory(std::string_view text);
// The category closest to `text`: one it begins or that begins it, else the
// fewest single-letter edits, letter case aside; the earlier one on a tie.
std::string_view nearestCategory(std::string_view text);
// The category check of an option value: a known one in its documented
// spelling, anything else as typed (written, and warned about, by the caller).
std::string checkCategory(std::string_view text);

}  // namespace feedsmith
