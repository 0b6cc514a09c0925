// The lines the two commands print on standard output, and how paths appear in them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace feedsmith::console {

// The absolute path as a percent-encoded URL path: RFC 3986 path characters
// (A-Z a-z 0-9 - . _ ~ ! $ & ' ( ) * + , ; = : @ /) stay, every other byte,
// '%' and non-ASCII bytes included, becomes %XX with upper-case digits.
std::string renderPath(const std::filesystem::path& absolutePath);

std::string createdSource(const std::filesystem::path& path);
std::string modifiedSource(const std::filesystem::path& path);
std::string modifiedApp(std::string_view appName, const std::filesystem::path& path);
std::string addedApp(std::string_view appName, const std::filesystem::path& path);
std::string updatedApp(std::string_view appName, std::string_view version, std::string_view buildVersion,
                       const std::filesystem::path& path);

inline constexpr std::string_view kUploadReminderForApp =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this app in the "
    "source.";
inline constexpr std::string_view kUploadReminderForVersion =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this version in "
    "the source.";
inline constexpr std::string_view kUnableToGenerate = "\u274C Unable to generate source.";
inline constexpr std::string_view kUnableToUpdate = "\u274C Unable to update source.";

// Writes `line` and a line break to standard output.
void printLine(std::string_view line);

}  // namespace feedsmith::console
