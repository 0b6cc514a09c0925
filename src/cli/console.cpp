// The fixed console lines; see console.h.
#include "cli/console.h"

#include <algorithm>
#include <cstdio>

#include "util/percent_encoding.h"
#include "util/visible_text.h"

namespace feedsmith::console {

namespace {

constexpr std::string_view kCheck = "\u2705 ";
constexpr std::string_view kUploadReminderForApp =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this app in the "
    "source.";
constexpr std::string_view kUploadReminderForVersion =
    "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this version in "
    "the source.";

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

std::string addedNews(std::string_view identifier, const std::filesystem::path& path) {
  return std::string(kCheck) + "Added news " + visibleText(identifier) + " to source at " + renderPath(path);
}

std::string modifiedNews(std::string_view identifier, const std::filesystem::path& path) {
  return std::string(kCheck) + "Modified news " + visibleText(identifier) + " in source at " + renderPath(path);
}

std::string removedNews(std::string_view identifier, const std::filesystem::path& path) {
  return std::string(kCheck) + "Removed news " + visibleText(identifier) + " from source at " + renderPath(path);
}

std::vector<std::string> newOutcome(const std::filesystem::path& path, bool ipaGiven, bool downloadURLGiven) {
  std::vector<std::string> lines = {createdSource(path)};
  if (ipaGiven && !downloadURLGiven) lines.emplace_back(kUploadReminderForApp);
  return lines;
}

std::vector<std::string> updateOutcome(std::optional<SourceChange> change, const std::optional<AppNaming>& app,
                                       const std::filesystem::path& path, bool downloadURLGiven) {
  SourceChange outcome = app ? change.value_or(SourceChange::merged) : SourceChange::merged;
  std::vector<std::string> lines;
  switch (outcome) {
    case SourceChange::merged: return {modifiedSource(path)};
    case SourceChange::mergedApp: return {modifiedApp(app->name, path)};
    case SourceChange::addedApp: lines.push_back(addedApp(app->name, path)); break;
    case SourceChange::addedVersion:
      lines.push_back(updatedApp(app->name, app->version, app->buildVersion, path));
      break;
  }
  if (!downloadURLGiven) lines.emplace_back(kUploadReminderForVersion);
  return lines;
}

std::string waitingForSource(const std::filesystem::path& path) {
  return "Waiting for another feedsmith run to finish with " + renderPath(path) + "\u2026";
}

std::optional<std::string> noEffectWarning(const std::vector<std::string>& optionNames, bool bundleIdAccepted) {
  if (optionNames.empty()) return std::nullopt;
  std::string line = "\u26A0\uFE0F ";
  for (std::size_t i = 0; i < optionNames.size(); ++i) line += (i == 0 ? "" : ", ") + optionNames[i];
  line += optionNames.size() == 1 ? " has" : " have";
  line += bundleIdAccepted ? " no effect without --ipa or --bundle-id." : " no effect without --ipa.";
  return line;
}

void printLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void printErrorText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace feedsmith::console
