// The option table; see option_table.h.
#include "cli/option_table.h"

#include "build_settings.h"

namespace feedsmith {

std::string OptionDefinition::display() const {
  if (flag.empty()) return "<" + placeholder + ">";
  return flag + " <" + placeholder + ">";
}

bool SharedOption::givenIn(const SourceCommand& command) const {
  return field != nullptr ? (command.*field).has_value() : !command.appScreenshots.empty();
}

namespace {

const char* groupOf(DocumentLevel level) {
  switch (level) {
    case DocumentLevel::source: return "Source options";
    case DocumentLevel::app: return "App options";
    case DocumentLevel::version: return "Version options";
  }
  return "Options";
}

// The placeholder is the long name without its hyphens; help groups the options by the level they govern.
SharedOption row(const char* flag, std::string help, ValueKind kind, std::optional<std::string> SourceCommand::*field,
                 std::optional<std::string> AppOptions::*importField, DocumentLevel level, const char* member,
                 bool mergeConsults) {
  OptionDefinition definition{flag, std::string(flag).substr(2), std::move(help), kind};
  definition.group = groupOf(level);
  definition.repeatable = field == nullptr;  // only the screenshot list has no single-value field
  return {std::move(definition), field, importField, level, member, mergeConsults};
}

}  // namespace

const std::vector<SharedOption>& sharedOptions() {
  using K = ValueKind;
  using S = SourceCommand;
  using A = AppOptions;
  static const std::vector<SharedOption> options = [] {
    constexpr DocumentLevel source = DocumentLevel::source, app = DocumentLevel::app, version = DocumentLevel::version;
    // Columns: name, help, check, field, the import's field, the member governed, whether the merge consults it.
    std::vector<SharedOption> table = {
        row("--name", "The name of the source.", K::text, &S::name, nullptr, source, "name", true),
        row("--subtitle", "A short tagline for your source.", K::text, &S::subtitle, nullptr, source, "subtitle",
            false),
        row("--description", "A marketing description of your source.", K::text, &S::description, nullptr, source,
            "description", false),
        row("--website", "A website with more information about your source.", K::url, &S::website, nullptr, source,
            "website", false),
        row("--icon", "A URL pointing to your source's icon.", K::url, &S::icon, nullptr, source, "iconURL", false),
        row("--header", "A URL pointing to your source's header image.", K::url, &S::header, nullptr, source,
            "headerURL", false),
        row("--tint-color", "A hexadecimal string representing your source's preferred tint color.", K::tintColor,
            &S::tintColor, nullptr, source, "tintColor", false),
        row("--app-name", "The name of the app.", K::text, &S::appName, &A::appName, app, "name", true),
        row("--app-developer", "The name of the app's developer.", K::text, &S::appDeveloper, &A::appDeveloper, app,
            "developerName", true),
        row("--app-description", "A marketing description about your app.", K::text, &S::appDescription,
            &A::appDescription, app, "localizedDescription", true),
        row("--app-subtitle", "A short tagline for your app.", K::text, &S::appSubtitle, &A::appSubtitle, app,
            "subtitle", true),
        row("--app-icon", "A URL pointing to your app's icon.", K::url, &S::appIcon, &A::appIcon, app, "iconURL", true),
        row("--app-tint-color", "A hexadecimal string representing your app's tint color.", K::tintColor,
            &S::appTintColor, &A::appTintColor, app, "tintColor", true),
        row("--app-category",
            std::string("The Korvane category that best represents your app. See the FAQ for supported values: ") +
                settings::kFaqBase + "/distribute-your-apps/make-a-source",
            K::text, &S::appCategory, &A::appCategory, app, "category", true),
        row("--app-screenshots", "Screenshots representing your app's UI.", K::url, nullptr, nullptr, app,
            "screenshots", true),
        row("--version-date", "The release date for this app version.", K::releaseDate, &S::versionDate,
            &A::versionDate, version, "date", true),
        row("--version-description", "A description of what's changed in this app version.", K::text,
            &S::versionDescription, &A::versionDescription, version, "localizedDescription", true),
        row("--version-download-url", "The URL where the provided .ipa will be hosted.", K::url, &S::versionDownloadURL,
            &A::versionDownloadURL, version, "downloadURL", true),
    };
    return table;
  }();
  return options;
}

OptionDefinition outputOption() { return {"-o", "o", "The output destination.", ValueKind::fileLocation}; }
OptionDefinition newIpaOption() {
  return {"--ipa", "ipa", "An .ipa to add to the source during creation.", ValueKind::packageLocation};
}
OptionDefinition sourceArgument() { return {"", "source-url", "The source JSON to update.", ValueKind::fileLocation}; }
OptionDefinition updateIpaOption() { return {"--ipa", "ipa", "The .ipa to add.", ValueKind::packageLocation}; }
OptionDefinition bundleIdOption() {
  return {"--bundle-id", "bundle-id",
          "The bundle identifier of the listed app that the app options edit when no .ipa is given; with an .ipa, "
          "it must be the package's.",
          ValueKind::text};
}

namespace {

std::vector<std::string> givenAt(const SourceCommand& command, DocumentLevel level) {
  std::vector<std::string> names;
  for (const SharedOption& option : sharedOptions())
    if (option.level == level && option.givenIn(command)) names.push_back(option.definition.flag);
  return names;
}

}  // namespace

std::vector<std::string> givenAppOptions(const SourceCommand& command) { return givenAt(command, DocumentLevel::app); }
std::vector<std::string> givenVersionOptions(const SourceCommand& command) {
  return givenAt(command, DocumentLevel::version);
}

namespace {

std::vector<OptionDefinition> withShared(std::vector<OptionDefinition> own) {
  for (const SharedOption& option : sharedOptions()) own.push_back(option.definition);
  return own;
}

}  // namespace

std::vector<OptionDefinition> newValueOptions() { return withShared({outputOption(), newIpaOption()}); }
std::vector<OptionDefinition> updateValueOptions() { return withShared({updateIpaOption(), bundleIdOption()}); }

OptionDefinition verifySourceArgument() { return {"", "source", "The source JSON to check.", ValueKind::fileLocation}; }
OptionDefinition verifyIpaOption() {
  return {"--ipa", "ipa", "An .ipa the source must describe.", ValueKind::fileLocation, true};
}
OptionDefinition formatOption() {
  return {"--format", "format", "How to write the findings: text or json.", ValueKind::reportFormat};
}
std::vector<OptionDefinition> verifyValueOptions() { return {verifyIpaOption(), formatOption()}; }

OptionDefinition remoteOption() { return {"--remote", "", "Also check the packages and images the source points to."}; }
OptionDefinition allVersionsOption() {
  return {"--all-versions", "", "With --remote: the package of every version, not only the newest."};
}

}  // namespace feedsmith
