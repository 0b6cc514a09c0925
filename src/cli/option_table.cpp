// The option table; see option_table.h.
#include "cli/option_table.h"

#include <algorithm>
#include <utility>

#include "build_settings.h"

namespace feedsmith {

// Describes the command-line options as data, so that reading, help and checks can work from the
// same definitions. The options kept in sharedOptions also carry a pointer to the member of
// SourceCommand or AppOptions that holds their value, which lets fieldIn, listIn and givenIn reach
// it without naming the option. The functions ending in ValueOptions gather what one command
// accepts with a value; positional arguments, which have an empty flag, and switches, which have
// an empty placeholder, are left out of those lists and have functions of their own.
std::string OptionDefinition::display() const {
  if (flag.empty()) return "<" + placeholder + ">";
  return flag + " <" + placeholder + ">";
}

// Follows whichever member pointer the row carries. The row helpers below set exactly one of
// sourceField, appField and listField, so the order of the tests does not matter, and a list
// option yields null, which the caller must expect. The result points into `command` and lives no
// longer than it does.
std::optional<std::string>* SharedOption::fieldIn(SourceCommand& command) const {
  if (sourceField != nullptr) return &(command.*sourceField);
  if (appField != nullptr) return &(command.app.*appField);
  return nullptr;
}

// The read-only twin of the function above, needed by givenIn; a new kind of field has to be added
// to both.
const std::optional<std::string>* SharedOption::fieldIn(const SourceCommand& command) const {
  if (sourceField != nullptr) return &(command.*sourceField);
  if (appField != nullptr) return &(command.app.*appField);
  return nullptr;
}

// Null for an option that takes a single value, so for a row of the table either this or fieldIn
// finds a place, never both.
std::vector<std::string>* SharedOption::listIn(SourceCommand& command) const {
  return listField != nullptr ? &(command.app.*listField) : nullptr;
}

// A list counts as given once it holds an item. A single value counts as soon as it is set, even
// to empty text, so an option given as "" is still distinguished from one left out.
bool SharedOption::givenIn(const SourceCommand& command) const {
  if (listField != nullptr) return !(command.app.*listField).empty();
  const std::optional<std::string>* field = fieldIn(command);
  return field != nullptr && field->has_value();
}

namespace {

// These titles are also the way options are gathered under one heading, so options meant to stand
// together must carry exactly the same text.
const char* groupOf(DocumentLevel level) {
  switch (level) {
    case DocumentLevel::source: return "Source options";
    case DocumentLevel::app: return "App options";
    case DocumentLevel::version: return "Version options";
  }
  return "Options";
}

// The placeholder is the long name without its hyphens; help groups the options by the level they govern.
// A row of a source option.
SharedOption row(const char* flag, std::string help, ValueKind kind, std::optional<std::string> SourceCommand::*field,
                 const char* member, bool mergeConsults) {
  // Cuts exactly two characters, so the flag must start with two hyphens: "--tint-color" gives
  // "tint-color", shown as "--tint-color <tint-color>". A short flag such as "-o" would end up
  // with an empty placeholder, which is why outputOption spells out its own.
  OptionDefinition definition{flag, std::string(flag).substr(2), std::move(help), kind};
  definition.group = groupOf(DocumentLevel::source);
  // The values are matched by position. The three after the definition are the source, app and
  // list pointers, of which one is set and the others are null.
  return {std::move(definition), field, nullptr, nullptr, DocumentLevel::source, member, mergeConsults};
}

// A row of an app or version option; the merge consults them all.
SharedOption row(const char* flag, std::string help, ValueKind kind, std::optional<std::string> AppOptions::*field,
                 DocumentLevel level, const char* member) {
  OptionDefinition definition{flag, std::string(flag).substr(2), std::move(help), kind};
  definition.group = groupOf(level);
  // The overloads are told apart by the type of the member pointer, so a row picks this form
  // simply by naming an optional text member of AppOptions.
  return {std::move(definition), nullptr, field, nullptr, level, member, true};
}

// A row of an app option that takes a list: repeatable, every value one item.
SharedOption row(const char* flag, std::string help, ValueKind kind, std::vector<std::string> AppOptions::*list,
                 const char* member) {
  OptionDefinition definition{flag, std::string(flag).substr(2), std::move(help), kind};
  definition.group = groupOf(DocumentLevel::app);
  // Set here for each list row, so a row in the table cannot take a list and forget to allow
  // repetition.
  definition.repeatable = true;
  return {std::move(definition), nullptr, nullptr, list, DocumentLevel::app, member, true};
}

// A row of an option kept with the source options that says how a version's member is made.
SharedOption versionRow(const char* flag, std::string help, ValueKind kind,
                        std::optional<std::string> SourceCommand::*field, const char* member) {
  OptionDefinition definition{flag, std::string(flag).substr(2), std::move(help), kind};
  definition.group = groupOf(DocumentLevel::version);
  // Here the level and the place of storage differ: the value lives in SourceCommand, yet the
  // level is version. Code that selects by level, such as givenVersionOptions, therefore includes
  // --version-description-file and --download-url-base.
  return {std::move(definition), field, nullptr, nullptr, DocumentLevel::version, member, true};
}

}  // namespace

// The member name alone does not identify a row. Both screenshot options govern "screenshots",
// --version-description and its file form govern the same member, and "localizedDescription"
// occurs at the app and the version level. Look rows up by flag, or by level and member together,
// and expect more than one match.
const std::vector<SharedOption>& sharedOptions() {
  using K = ValueKind;
  using S = SourceCommand;
  using A = AppOptions;
  // Built once, on the first call, and kept until the program ends, so callers may hold references
  // to its rows. Initialization of a local static is safe across threads. The order of the rows is
  // the order in which givenAt and withShared return them.
  static const std::vector<SharedOption> options = [] {
    constexpr DocumentLevel app = DocumentLevel::app, version = DocumentLevel::version;
    // Columns: name, help, check, field, (the level,) the member governed, (whether the merge consults it).
    std::vector<SharedOption> table = {
        row("--name", "The name of the source.", K::text, &S::name, "name", true),
        row("--identifier",
            "The source's unique reverse-DNS identifier, by which clients keep their subscriptions (such as "
            "com.example.apps).",
            K::identifier, &S::identifier, "identifier", false),
        row("--subtitle", "A short tagline for your source.", K::text, &S::subtitle, "subtitle", false),
        row("--description", "A marketing description of your source.", K::text, &S::description, "description", false),
        row("--website", "A website with more information about your source.", K::url, &S::website, "website", false),
        row("--icon", "A URL pointing to your source's icon.", K::url, &S::icon, "iconURL", false),
        row("--header", "A URL pointing to your source's header image.", K::url, &S::header, "headerURL", false),
        row("--tint-color", "A hexadecimal string representing your source's preferred tint color.", K::tintColor,
            &S::tintColor, "tintColor", false),
        row("--app-name", "The name of the app.", K::name, &A::appName, app, "name"),
        row("--app-developer", "The name of the app's developer.", K::name, &A::appDeveloper, app, "developerName"),
        row("--app-description", "A marketing description about your app.", K::text, &A::appDescription, app,
            "localizedDescription"),
        row("--app-subtitle", "A short tagline for your app.", K::text, &A::appSubtitle, app, "subtitle"),
        row("--app-icon", "A URL pointing to your app's icon.", K::url, &A::appIcon, app, "iconURL"),
        row("--app-tint-color", "A hexadecimal string representing your app's tint color.", K::tintColor,
            &A::appTintColor, app, "tintColor"),
        row("--app-category",
            std::string("The Korvane category that best represents your app. See the FAQ for supported values: ") +
                settings::kFaqBase + "/distribute-your-apps/make-a-source",
            K::category, &A::appCategory, app, "category"),
        row("--app-screenshots", "Screenshots representing your app's UI.", K::downloadedUrl, &A::appScreenshots,
            "screenshots"),
        row("--app-ipad-screenshots",
            "Screenshots of your app on iPad; with them, the app lists its screenshots per device.", K::downloadedUrl,
            &A::appIpadScreenshots, "screenshots"),
        row("--version-date", "The release date for this app version.", K::releaseDate, &A::versionDate, version,
            "date"),
        row("--version-description", "A description of what's changed in this app version.", K::text,
            &A::versionDescription, version, "localizedDescription"),
        versionRow("--version-description-file",
                   "A UTF-8 file with what's changed in this app version; - reads standard input.", K::textInput,
                   &S::versionDescriptionFile, "localizedDescription"),
        row("--version-download-url", "The URL where the provided .ipa will be hosted.", K::url, &A::versionDownloadURL,
            version, "downloadURL"),
        versionRow("--download-url-base",
                   "The URL the .ipa files will be hosted under: each one's download URL is this URL, a slash and "
                   "its file name.",
                   K::url, &S::downloadURLBase, "downloadURL"),
    };
    return table;
  }();
  return options;
}

// The only option here with a single hyphen.
OptionDefinition outputOption() { return {"-o", "o", "The output destination.", ValueKind::fileLocation}; }
OptionDefinition newIpaOption() {
  return {"--ipa", "ipa",
          "An .ipa to add to the source during creation; repeat it, or give a folder for every .ipa in it.",
          ValueKind::packageLocation};
}
// The empty flag marks a positional argument: display() then shows just "<source-url>".
OptionDefinition sourceArgument() { return {"", "source-url", "The source JSON to update.", ValueKind::fileLocation}; }
// Spelled like newIpaOption but with help that fits an existing source. The two never meet in one
// list, which would make --ipa ambiguous.
OptionDefinition updateIpaOption() {
  return {"--ipa", "ipa", "The .ipa to add; repeat it, or give a folder for every .ipa in it.",
          ValueKind::packageLocation};
}
OptionDefinition bundleIdOption() {
  return {"--bundle-id", "bundle-id",
          "The bundle identifier of the listed app that the app options edit when no .ipa is given; with an .ipa, "
          "it must be the package's.",
          ValueKind::text};
}

// Goes with bundleIdOption and buildOption: the three narrow the choice from app to version to
// build. The definitions state this only in their help and enforce nothing.
OptionDefinition versionOption() {
  return {"--version", "version",
          "With --bundle-id and no .ipa: the listed version of that app that the version options edit.",
          ValueKind::text};
}
OptionDefinition buildOption() {
  return {"--build", "build", "With --version: the build of that version, where several builds of it are listed.",
          ValueKind::text};
}
OptionDefinition keepVersionsOption() {
  return {"--keep-versions", "keep-versions",
          "Keep only this many of the newest versions of each app that the run imports or edits.", ValueKind::count};
}
// Shared by the lists of `new`, `update`, `remove` and both news commands, so a change to its help
// or kind reaches all of them.
OptionDefinition lockTimeoutOption() {
  return {"--lock-timeout", "seconds",
          "How long to wait for another run that holds the source file, in seconds; without it, as long as that "
          "run takes.",
          ValueKind::seconds};
}

namespace {

// Returns flags in table order, whatever order the user typed them in: --app-category before
// --app-name still gives "--app-name", "--app-category". A list option appears once, however many
// values it has.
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

// Takes the command's own options by value and adds the shared ones after them. Only the
// definitions are copied; code that needs the field behind an option must go to sharedOptions.
std::vector<OptionDefinition> withShared(std::vector<OptionDefinition> own) {
  for (const SharedOption& option : sharedOptions()) own.push_back(option.definition);
  return own;
}

}  // namespace

// The group is written out because groupOf knows only the levels of the document, and a release is
// none of them. The three release options must repeat the same title to stay together.
OptionDefinition githubReleaseOption() {
  return {"--github-release",
          "owner/repo[@tag]",
          "A GitHub release whose .ipa assets to add: the latest when no tag is given. GITHUB_TOKEN, when set, is "
          "sent to GitHub's API.",
          ValueKind::githubRelease,
          false,
          "Release options"};
}
OptionDefinition assetOption() {
  return {"--asset",       "glob", "With --github-release: only the .ipa assets whose names match this pattern.",
          ValueKind::text, false,  "Release options"};
}
// The empty placeholder marks a switch. The kind is given only because the values are matched by
// position and the group comes after it.
OptionDefinition prereleaseOption() {
  return {"--prerelease",  "",    "With --github-release and no tag: the newest release, also when it is a prerelease.",
          ValueKind::text, false, "Release options"};
}

OptionDefinition dryRunOption() {
  return {"--dry-run", "", "Make every check and show the change to the source as a diff, but write nothing."};
}
OptionDefinition outcomeFormatOption() {
  return {"--format", "format", "How to report what was done: text, or json for scripts.", ValueKind::reportFormat};
}

// A row added to sharedOptions reaches this list and that of `update` by itself; an option for one
// command only belongs in that command's own list.
std::vector<OptionDefinition> newValueOptions() {
  return withShared({outputOption(), newIpaOption(), lockTimeoutOption(), outcomeFormatOption(), githubReleaseOption(),
                     assetOption()});
}
std::vector<OptionDefinition> updateValueOptions() {
  std::vector<OptionDefinition> options =
      withShared({updateIpaOption(), bundleIdOption(), versionOption(), buildOption(), keepVersionsOption(),
                  lockTimeoutOption(), outcomeFormatOption(), githubReleaseOption(), assetOption()});
  // Added after the shared options, so it comes last in the list although its group is the
  // source's. It is no row of sharedOptions because `new` does not take it.
  options.push_back(featuredAppsOption());
  return options;
}

OptionDefinition removeSourceArgument() {
  return {"", "source", "The source JSON to remove from.", ValueKind::fileLocation};
}
// Has the same flag as bundleIdOption, but here it names what to delete rather than what to edit,
// so the help differs. The version and build options below are paired with those of `update` in
// the same way.
OptionDefinition removeBundleIdOption() {
  return {"--bundle-id", "bundle-id",
          "The bundle identifier of the app to remove, or of the app whose version to remove.", ValueKind::text};
}
OptionDefinition removeVersionOption() {
  return {"--version", "version", "The version to remove instead of the whole app.", ValueKind::text};
}
OptionDefinition removeBuildOption() {
  return {"--build", "build", "With --version: the build of that version, where several builds of it are listed.",
          ValueKind::text};
}
std::vector<OptionDefinition> removeValueOptions() {
  return {removeBundleIdOption(), removeVersionOption(), removeBuildOption(), lockTimeoutOption(),
          outcomeFormatOption()};
}

OptionDefinition featuredAppsOption() {
  OptionDefinition definition{"--featured-apps", "bundle-id",
                              "The bundle identifiers of the listed apps the source features, in order; replaces "
                              "the list.",
                              ValueKind::name, true};
  // Takes its title from groupOf rather than a literal, so it stays under the same heading as the
  // shared source options if that title changes.
  definition.group = groupOf(DocumentLevel::source);
  return definition;
}
OptionDefinition announceOption() {
  return {"--announce", "",
          "With --ipa or --github-release: add a news entry announcing each imported version, or refresh it."};
}

OptionDefinition newsSourceArgument() { return {"", "source", "The source JSON to edit.", ValueKind::fileLocation}; }
// `removing` changes only the help; the flag, placeholder and kind are the same for both news
// commands.
OptionDefinition newsIdOption(bool removing) {
  return {"--id", "id",
          removing ? "The identifier of the news entry to remove."
                   : "The news entry's identifier, unique within the source; an entry with this identifier is "
                     "replaced.",
          ValueKind::name};
}
// Pairs each option with the NewsCommand member that receives its value. The pointer for --id is
// null because the identifier is a plain string there and not an optional one like the rest, so
// code that walks this table must test for null and store the identifier itself.
const std::vector<NewsOption>& newsAddOptions() {
  using K = ValueKind;
  using N = NewsCommand;
  static const std::vector<NewsOption> options = {
      {newsIdOption(false), nullptr},
      {{"--title", "title", "The news entry's title.", K::text}, &N::title},
      {{"--caption", "caption", "The text of the news entry.", K::text}, &N::caption},
      {{"--date", "date", "The date of the news entry; now when absent.", K::releaseDate}, &N::date},
      {{"--tint-color", "tint-color", "A hexadecimal string representing the news entry's tint color.", K::tintColor},
       &N::tintColor},
      {{"--image-url", "image-url", "A URL pointing to the news entry's image.", K::url}, &N::imageURL},
      {{"--url", "url", "A URL the news entry links to.", K::url}, &N::url},
      {{"--app", "bundle-id", "The bundle identifier of the listed app the news entry opens.", K::text}, &N::app},
  };
  return options;
}
OptionDefinition notifyOption() { return {"--notify", "", "Ask clients to notify their users of the news entry."}; }
// Takes the definitions from the table above, so a new row is accepted here without another edit.
// --notify is absent because it takes no value.
std::vector<OptionDefinition> newsAddValueOptions() {
  std::vector<OptionDefinition> definitions;
  for (const NewsOption& option : newsAddOptions()) definitions.push_back(option.definition);
  definitions.push_back(lockTimeoutOption());
  definitions.push_back(outcomeFormatOption());
  return definitions;
}
std::vector<OptionDefinition> newsRemoveValueOptions() {
  return {newsIdOption(true), lockTimeoutOption(), outcomeFormatOption()};
}

OptionDefinition forceOption() {
  return {"--force", "", "Replace the file at the output location even when it is not empty."};
}

OptionDefinition verifySourceArgument() { return {"", "source", "The source JSON to check.", ValueKind::fileLocation}; }
OptionDefinition verifyIpaOption() {
  return {"--ipa", "ipa", "An .ipa the source must describe: a file, or an http or https address to download.",
          ValueKind::packageLocation, true};
}
// The --format of `verify`, which reports findings; the other commands use outcomeFormatOption,
// with the same flag and kind but help about what was done.
OptionDefinition formatOption() {
  return {"--format", "format", "How to write the findings: text or json.", ValueKind::reportFormat};
}
// --remote and --all-versions are switches and so do not appear here.
std::vector<OptionDefinition> verifyValueOptions() { return {verifyIpaOption(), formatOption()}; }

OptionDefinition remoteOption() { return {"--remote", "", "Also check the packages and images the source points to."}; }
OptionDefinition allVersionsOption() {
  return {"--all-versions", "", "With --remote: the package of every version, not only the newest."};
}

}  // namespace feedsmith
