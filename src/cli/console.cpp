// The fixed console lines; see console.h.
#include "cli/console.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "source/file_lock.h"
#include "source/value_checks.h"
#include "util/percent_encoding.h"
#include "util/visible_text.h"

namespace feedsmith::console {

namespace {

// Builds the sentences that tell the user what a run did or should watch out for, and writes
// finished text to the standard streams. The builders print nothing and return lines without a
// line break, so a caller can collect, reorder or report them before printLine or printErrorText
// sends them out. changeLine picks the sentence for one change, and newOutcome and updateOutcome
// turn a whole list of changes into lines and put the reminders last. App names, versions and
// identifiers go through visibleText or quotedText and paths through renderPath, and a new
// sentence has to do the same.
constexpr std::string_view kCheck = "\u2705 ";
// Each reminder must begin with exactly the bytes of kWarningSign below, because uploadReminder
// and identifierReminder cut that many off the front. A different sign or a missing space would
// leave part of it in the report or eat into the first word.
constexpr std::string_view kUploadReminderForApp =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this app in the "
    "source.";
constexpr std::string_view kUploadReminderForVersion =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this version in "
    "the source.";

constexpr std::string_view kIdentifierReminder =
    "\u26A0\uFE0F Remember to set the source's `identifier` before you publish it (--identifier): clients keep "
    "subscriptions by it, so it must not change afterwards.";

std::string createdSource(const std::filesystem::path& path) {
  return std::string(kCheck) + "Created new source at " + renderPath(path);
}

std::string modifiedSource(const std::filesystem::path& path) {
  return std::string(kCheck) + "Modified source at " + renderPath(path);
}

}  // namespace

// Names and versions come from the package or the user: shown visibly, never acted on by the terminal.
std::string modifiedApp(std::string_view appName, const std::filesystem::path& path) {
  return std::string(kCheck) + "Modified app " + visibleText(appName) + " in source at " + renderPath(path);
}

std::string addedApp(std::string_view appName, const std::filesystem::path& path) {
  return std::string(kCheck) + "Added app " + visibleText(appName) + " to source at " + renderPath(path);
}

std::string updatedApp(std::string_view appName, std::string_view version, std::string_view buildVersion,
                       const std::filesystem::path& path) {
  return std::string(kCheck) + "Updated app " + visibleText(appName) + " to version " + visibleText(version) + " (" +
         visibleText(buildVersion) + ") in source at " + renderPath(path);
}

std::string addedOlderVersion(std::string_view appName, std::string_view version, std::string_view buildVersion,
                              const std::filesystem::path& path) {
  return std::string(kCheck) + "Added older version " + visibleText(version) + " (" + visibleText(buildVersion) +
         ") of " + visibleText(appName) + " to source at " + renderPath(path);
}

std::string addedNews(std::string_view identifier, const std::filesystem::path& path) {
  return std::string(kCheck) + "Added news " + visibleText(identifier) + " to source at " + renderPath(path);
}

std::string modifiedNews(std::string_view identifier, const std::filesystem::path& path) {
  return std::string(kCheck) + "Modified news " + visibleText(identifier) + " in source at " + renderPath(path);
}

std::string removedNews(std::string_view identifier, const std::filesystem::path& path) {
  return std::string(kCheck) + "Removed news " + visibleText(identifier) + " from source at " + renderPath(path);
}

namespace {

// "2.1 (45)", or "2.1" for an entry that records no build.
std::string versionText(std::string_view version, std::string_view build) {
  if (build.empty()) return visibleText(version);
  return visibleText(version) + " (" + visibleText(build) + ")";
}

}  // namespace

// The change's kind decides which of its fields are read: the version and build matter only for
// the kinds that concern a version, and modifiedSource uses none, not even the app name.
std::string changeLine(const Change& change, const std::filesystem::path& path) {
  const std::string& name = change.appName;
  switch (change.kind) {
    case ChangeKind::modifiedSource: return modifiedSource(path);
    case ChangeKind::addedApp: return addedApp(name, path);
    case ChangeKind::addedVersion: return updatedApp(name, change.version, change.build, path);
    case ChangeKind::addedOlderVersion: return addedOlderVersion(name, change.version, change.build, path);
    case ChangeKind::mergedApp: return modifiedApp(name, path);
    case ChangeKind::modifiedVersion:
      return std::string(kCheck) + "Modified version " + versionText(change.version, change.build) + " of app " +
             visibleText(name) + " in source at " + renderPath(path);
    case ChangeKind::removedApp:
      return std::string(kCheck) + "Removed app " + visibleText(name) + " from source at " + renderPath(path);
    case ChangeKind::removedVersion:
      return std::string(kCheck) + "Removed version " + versionText(change.version, change.build) + " of app " +
             visibleText(name) + " from source at " + renderPath(path);
  }
  // The switch has no default, so a compiler can warn when a new ChangeKind lacks a sentence. This
  // line answers only for a value that matches no case, since control must not run off the end.
  return modifiedSource(path);
}

std::vector<std::string> newOutcome(const std::filesystem::path& path, const ChangeList& changes, bool remindToUpload,
                                    bool identifierDerived) {
  std::vector<std::string> lines = {createdSource(path)};
  // One package is the source itself; several are each named.
  if (changes.size() > 1)
    for (const Change& change : changes) lines.push_back(changeLine(change, path));
  // Reminders follow the success lines so that they are the last thing read. Two packages with
  // both flags set give five lines: the created source, one per package, the upload reminder and
  // the identifier reminder.
  if (remindToUpload) lines.emplace_back(kUploadReminderForApp);
  if (identifierDerived) lines.emplace_back(kIdentifierReminder);
  return lines;
}

std::vector<std::string> updateOutcome(const ChangeList& changes, const std::filesystem::path& path,
                                       bool remindToUpload) {
  std::vector<std::string> lines;
  for (const Change& change : changes) lines.push_back(changeLine(change, path));
  // An empty change list still means the run succeeded, so the result holds at least one line.
  // This has to come before the reminder is added, or a reminder alone would make the list look
  // filled.
  if (lines.empty()) lines.push_back(modifiedSource(path));
  if (remindToUpload) lines.emplace_back(kUploadReminderForVersion);
  return lines;
}

namespace {
// Seven bytes in UTF-8: three for the sign, three for the variation selector and one for the
// space. size() counts bytes, which is what substr needs below.
constexpr std::string_view kWarningSign = "\u26A0\uFE0F ";
}  // namespace

std::string uploadReminder(bool forNewSource) {
  // Both reminders are constants longer than the sign, so substr cannot throw here. The copy into
  // a std::string gives the caller text of its own.
  return std::string((forNewSource ? kUploadReminderForApp : kUploadReminderForVersion).substr(kWarningSign.size()));
}

std::string identifierReminder() { return std::string(kIdentifierReminder.substr(kWarningSign.size())); }

// An empty `holder` is passed on as it is; holderText chooses the words for both cases.
std::string waitingForSource(const std::filesystem::path& path, const std::optional<LockHolder>& holder) {
  return "Waiting for " + holderText(holder) + " to finish with " + renderPath(path) + "\u2026";
}

// The verb follows the number of names and the ending follows the command: {"--app-name"} with
// `bundleIdAccepted` false gives "--app-name has no effect without --ipa." The names are joined in
// the order given.
std::optional<std::string> noEffectWarning(const std::vector<std::string>& optionNames, bool bundleIdAccepted) {
  if (optionNames.empty()) return std::nullopt;
  std::string line = "\u26A0\uFE0F ";
  for (std::size_t i = 0; i < optionNames.size(); ++i) line += (i == 0 ? "" : ", ") + optionNames[i];
  line += optionNames.size() == 1 ? " has" : " have";
  line += bundleIdAccepted ? " no effect without --ipa or --bundle-id." : " no effect without --ipa.";
  return line;
}

// Does not compare the two values, so the caller must call it only when they differ.
std::string identifierChangedWarning(std::string_view before, std::string_view after) {
  return "\u26A0\uFE0F The source's identifier changes from " + quotedText(before) + " to " + quotedText(after) +
         ": subscribers of the old one stop getting updates.";
}

std::string unknownCategoryWarning(std::string_view category) {
  std::string known;
  // The list is built from kAppCategories on each call, so a category added there shows up here
  // too. The conversion to std::string is needed because a literal and a string_view cannot be
  // joined with +.
  for (std::string_view name : kAppCategories) known += (known.empty() ? "" : ", ") + std::string(name);
  return "\u26A0\uFE0F " + quotedText(category) +
         " is not a Korvane category: clients show the app under \"other\". "
         "The categories are " +
         known + "; did you mean \"" + std::string(nearestCategory(category)) + "\"?";
}

// Writes by length, since a string_view need not end in a null character. Nothing is flushed here,
// so the line may wait in the buffer of standard output.
void printLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// Adds no line break, so the caller's text must bring its own.
void printErrorText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace feedsmith::console
