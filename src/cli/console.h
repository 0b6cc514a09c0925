// The lines `new` and `update` print: their outcomes, reminders and failure lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/changes.h"
#include "util/lock_holder.h"
#include "util/percent_encoding.h"

namespace feedsmith::console {

std::string modifiedApp(std::string_view appName, const std::filesystem::path& path);
std::string addedApp(std::string_view appName, const std::filesystem::path& path);
std::string updatedApp(std::string_view appName, std::string_view version, std::string_view buildVersion,
                       const std::filesystem::path& path);
std::string addedOlderVersion(std::string_view appName, std::string_view version, std::string_view buildVersion,
                              const std::filesystem::path& path);

// The news entry with `identifier` was added to, replaced in or removed from the source at `path`.
std::string addedNews(std::string_view identifier, const std::filesystem::path& path);
std::string modifiedNews(std::string_view identifier, const std::filesystem::path& path);
std::string removedNews(std::string_view identifier, const std::filesystem::path& path);

inline constexpr std::string_view kUnableToGenerate = "\u274C Unable to generate source.";
inline constexpr std::string_view kUnableToUpdate = "\u274C Unable to update source.";

// The line that reports one change of the source at `path`: "✅ Added app
// Notes to source at /s.json", "✅ Removed version 1.0 (3) of app Notes from
// source at /s.json".
std::string changeLine(const Change& change, const std::filesystem::path& path);

// The lines `new` prints after writing to `path`: the success line, one line
// per package when there were several, then the upload reminder when a package
// was added without a download address, then the reminder to choose an
// identifier when the one written was derived.
std::vector<std::string> newOutcome(const std::filesystem::path& path, const ChangeList& changes, bool remindToUpload,
                                    bool identifierDerived = false);
// The lines `update` prints: one per change ("Modified source" when the run
// changed only source members), then the reminder when an app or version was
// added without a download address.
std::vector<std::string> updateOutcome(const ChangeList& changes, const std::filesystem::path& path,
                                       bool remindToUpload);

// The reminders of newOutcome (`forNewSource`) or updateOutcome, without their sign, as a report lists them.
std::string uploadReminder(bool forNewSource);
std::string identifierReminder();

// Said on standard error while another run holds the source at `path`; names the holder where the system does.
std::string waitingForSource(const std::filesystem::path& path, const std::optional<LockHolder>& holder);

// "⚠️ --app-name, --version-description have no effect without --ipa or
// --bundle-id." for options that had nothing to apply to; none when there were
// none. `bundleIdAccepted` says whether the command takes --bundle-id.
std::optional<std::string> noEffectWarning(const std::vector<std::string>& optionNames, bool bundleIdAccepted);

// Said on standard error when --identifier replaced another identifier.
std::string identifierChangedWarning(std::string_view before, std::string_view after);

// "⚠️ "Gamez" is not a Korvane category: clients show the app under "other".
// The categories are …; did you mean "games"?"
std::string unknownCategoryWarning(std::string_view category);

// Writes `line` and a line break to standard output.
void printLine(std::string_view line);
// Writes `text` to standard error as it is.
void printErrorText(std::string_view text);

}  // namespace feedsmith::console
