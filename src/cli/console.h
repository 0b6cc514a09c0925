// The lines `new` and `update` print: their outcomes, reminders and failure lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/merge.h"
#include "util/percent_encoding.h"

namespace feedsmith::console {

std::string modifiedApp(std::string_view appName, const std::filesystem::path& path);
std::string addedApp(std::string_view appName, const std::filesystem::path& path);
std::string updatedApp(std::string_view appName, std::string_view version, std::string_view buildVersion,
                       const std::filesystem::path& path);

inline constexpr std::string_view kUnableToGenerate = "\u274C Unable to generate source.";
inline constexpr std::string_view kUnableToUpdate = "\u274C Unable to update source.";

// What the outcome lines say about an imported app: the bundle's own values.
struct AppNaming {
  std::string name, version, buildVersion;
};

// The lines `new` prints after writing to `path`: the success line, then the
// upload reminder when an .ipa was added without a download address.
std::vector<std::string> newOutcome(const std::filesystem::path& path, bool ipaGiven, bool downloadURLGiven);
// The line `update` prints for the merge's outcome, then the reminder when an app
// or version was added without a download address. The three outcomes that
// name an app only arise with an imported app; without one they read as "Modified source".
std::vector<std::string> updateOutcome(std::optional<SourceChange> change, const std::optional<AppNaming>& app,
                                       const std::filesystem::path& path, bool downloadURLGiven);

// Said on standard error while another run holds the source at `path`.
std::string waitingForSource(const std::filesystem::path& path);

// "⚠️ --app-name, --version-description have no effect without --ipa or
// --bundle-id." for options that had nothing to apply to; none when there were
// none. `bundleIdAccepted` says whether the command takes --bundle-id.
std::optional<std::string> noEffectWarning(const std::vector<std::string>& optionNames, bool bundleIdAccepted);

// Writes `line` and a line break to standard output.
void printLine(std::string_view line);
// Writes `text` to standard error as it is.
void printErrorText(std::string_view text);

}  // namespace feedsmith::console
