// Reading the command line into the option records: every option lands in its
// own field, values stay as typed, screenshot values collect in order, and
// paths become absolute.
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace feedsmith {
namespace {

using Action = CommandLineReading::Action;
// A shared option's field: one of the source options' own, or of the import's record.
struct Field {
  // Exactly one of the two pointers is set. {&SourceCommand::name} fills the first and leaves the
  // second null, while {nullptr, &AppOptions::appName} does the reverse.
  std::optional<std::string> SourceCommand::*source = nullptr;
  std::optional<std::string> AppOptions::*app = nullptr;
  // Follows the source pointer if it is set and the app pointer otherwise, so a Field with both
  // null must not be passed here. The result refers into the given options and is valid only as
  // long as they are.
  const std::optional<std::string>& in(const SourceCommand& options) const {
    return source ? options.*source : options.app.*app;
  }
  // Compares both pointers, so two Fields are equal only when they name the same member of the
  // same record. The loop over all fields relies on this to find the one that should be filled.
  bool operator==(const Field&) const = default;
};

// Any action other than runNew yields the update's options, so callers rule out a usage error
// first. The result refers into the reading, which must therefore be a named object that outlives
// it.
const SourceCommand& optionsOf(const CommandLineReading& reading) {
  return reading.action == Action::runNew ? reading.newSource.options : reading.updateSource.options;
}

TEST(OptionParsing, EverySharedOptionFillsItsOwnField) {
  const struct {
    const char* flag;
    const char* value;
    Field field;
  } cases[] = {
      {"--name", "Team", {&SourceCommand::name}},
      {"--subtitle", "Tagline", {&SourceCommand::subtitle}},
      {"--description", "About", {&SourceCommand::description}},
      {"--website", "https://example.com", {&SourceCommand::website}},
      {"--icon", "https://example.com/icon.png", {&SourceCommand::icon}},
      {"--header", "https://example.com/header.png", {&SourceCommand::header}},
      {"--tint-color", "#abc", {&SourceCommand::tintColor}},
      {"--app-name", "Notes", {nullptr, &AppOptions::appName}},
      {"--app-developer", "Jane", {nullptr, &AppOptions::appDeveloper}},
      {"--app-description", "Takes notes", {nullptr, &AppOptions::appDescription}},
      {"--app-subtitle", "Notes, fast", {nullptr, &AppOptions::appSubtitle}},
      {"--app-icon", "https://cdn.example/icon.png", {nullptr, &AppOptions::appIcon}},
      {"--app-tint-color", "#FF0000", {nullptr, &AppOptions::appTintColor}},
      {"--app-category", "productivity", {nullptr, &AppOptions::appCategory}},
      {"--version-date", "2024-05-01T13:45:10+0200", {nullptr, &AppOptions::versionDate}},
      {"--version-description", "Fixes", {nullptr, &AppOptions::versionDescription}},
      {"--version-download-url", "https://example.com/N.ipa", {nullptr, &AppOptions::versionDownloadURL}},
  };
  // The same seventeen fields as in the table above, this time to look for values that landed in
  // the wrong place. A new shared option needs a row in both: if it is missing here, nothing
  // notices when another flag fills its field.
  const Field all[] = {Field{&SourceCommand::name},
                       Field{&SourceCommand::subtitle},
                       Field{&SourceCommand::description},
                       Field{&SourceCommand::website},
                       Field{&SourceCommand::icon},
                       Field{&SourceCommand::header},
                       Field{&SourceCommand::tintColor},
                       Field{nullptr, &AppOptions::appName},
                       Field{nullptr, &AppOptions::appDeveloper},
                       Field{nullptr, &AppOptions::appDescription},
                       Field{nullptr, &AppOptions::appSubtitle},
                       Field{nullptr, &AppOptions::appIcon},
                       Field{nullptr, &AppOptions::appTintColor},
                       Field{nullptr, &AppOptions::appCategory},
                       Field{nullptr, &AppOptions::versionDate},
                       Field{nullptr, &AppOptions::versionDescription},
                       Field{nullptr, &AppOptions::versionDownloadURL}};
  // The options are shared, so every row runs under both commands; update also needs its source
  // argument. The first element spells out its type because the type of the list is deduced from
  // it, and the plain braces after it could not supply one.
  for (const std::vector<std::string>& command : {std::vector<std::string>{"new"}, {"update", "s.json"}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(command[0] + " " + c.flag);
      std::vector<std::string> args = command;
      args.insert(args.end(), {c.flag, c.value});
      CommandLineReading reading = readCommandLine(args);
      ASSERT_NE(reading.action, Action::usageError) << reading.text;
      const SourceCommand& options = optionsOf(reading);
      // For each flag one field must hold a value and the other sixteen must be empty. If
      // --app-tint-color were stored as the source's tint color, two of these checks would fail:
      // the field that was filled and the one that was not.
      for (Field field : all) EXPECT_EQ(field.in(options).has_value(), field == c.field);
      // An empty optional never equals a string, so this checks both presence and text. The text
      // must be unchanged: "#abc" keeps its "#", and "+0200" gains no colon.
      EXPECT_EQ(c.field.in(options), c.value);
      // Screenshots are a list and not an optional string, so Field cannot point to them and they
      // are checked separately.
      EXPECT_TRUE(options.app.appScreenshots.empty());
    }
  }
}

// The merge learns only which members were given; the import gets the app and version values.
TEST(OptionParsing, TheMergeAndTheImportSeeWhatEachOptionGoverns) {
  using L = DocumentLevel;
  // Each row pairs an option with the document member it governs, whose name often differs:
  // --app-developer governs "developerName" and --app-icon governs "iconURL". The set has to use
  // the same comparator as the one it is compared with, or the two would be different types.
  const struct {
    std::vector<std::string> args;
    std::set<std::pair<L, std::string>, std::less<>> given;
    bool reachesImport;
  } cases[] = {
      {{"--name", "n"}, {{L::source, "name"}}, false},
      // Not consulted: an absent source option is null in the generated tree.
      {{"--subtitle", "s"}, {}, false},
      {{"--tint-color", "#abc"}, {}, false},
      {{"--app-name", "a"}, {{L::app, "name"}}, true},
      {{"--app-developer", "d"}, {{L::app, "developerName"}}, true},
      {{"--app-description", "d"}, {{L::app, "localizedDescription"}}, true},
      {{"--app-subtitle", "s"}, {{L::app, "subtitle"}}, true},
      {{"--app-icon", "https://x/i.png"}, {{L::app, "iconURL"}}, true},
      {{"--app-tint-color", "#abc"}, {{L::app, "tintColor"}}, true},
      {{"--app-category", "c"}, {{L::app, "category"}}, true},
      {{"--app-screenshots", "https://x/1.png", "https://x/2.png"}, {{L::app, "screenshots"}}, true},
      {{"--version-date", "2024-05-01"}, {{L::version, "date"}}, true},
      {{"--version-description", "d"}, {{L::version, "localizedDescription"}}, true},
      {{"--version-download-url", "https://x/u.ipa"}, {{L::version, "downloadURL"}}, true},
      {{"--app-name", "a", "--version-date", "2024-05-01"}, {{L::app, "name"}, {L::version, "date"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = {"update", "s.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandLineReading reading = readCommandLine(args);
    ASSERT_EQ(reading.action, Action::runUpdate) << reading.text;
    const SourceCommand& options = reading.updateSource.options;
    // The sets must be equal, so an option that reports a member too many fails just like one that
    // reports none.
    EXPECT_EQ(options.givenMembers().members, c.given);
    AppOptions app = options.appOptions();
    // Has to list every value the import can receive; a field added to AppOptions and left out
    // here would go unnoticed. sourceNamed is left out on purpose, because the row for --name sets
    // it while expecting nothing else to reach the import.
    const bool anyImported = app.appName || app.appDeveloper || app.appDescription || app.appSubtitle || app.appIcon ||
                             app.appTintColor || app.appCategory || app.versionDate || app.versionDescription ||
                             app.versionDownloadURL || !app.appScreenshots.empty();
    EXPECT_EQ(anyImported, c.reachesImport);
    // The copy handed to the import must agree with what was read. One app value, one version
    // value and the screenshot list stand for the rest.
    EXPECT_EQ(app.appName, options.app.appName);
    EXPECT_EQ(app.versionDate, options.app.versionDate);
    EXPECT_EQ(app.appScreenshots, options.app.appScreenshots);
    // The import learns that the source was given a name, but not through a value of its own: with
    // --name n this is true while every app and version field stays empty.
    EXPECT_EQ(app.sourceNamed, options.name.has_value());
  }
}

TEST(OptionParsing, ScreenshotValuesCollectInCommandLineOrder) {
  // A repeated option adds to the list instead of replacing it, and another option in between ends
  // the run of values without clearing them: a and b, then --app-name, then c gives a, b, c. After
  // "=" further values may still follow, "--" ends them without being taken as one, and without
  // the option the list is empty.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> screenshots;
  } cases[] = {
      {{"new", "--app-screenshots", "http://a", "http://b", "--app-name", "X", "--app-screenshots", "http://c"},
       {"http://a", "http://b", "http://c"}},
      {{"new", "--app-screenshots=http://a", "http://b", "--app-screenshots", "http://c", "http://d"},
       {"http://a", "http://b", "http://c", "http://d"}},
      {{"update", "s.json", "--app-screenshots", "https://x/1.png", "HTTPS://x/update"},
       {"https://x/1.png", "HTTPS://x/update"}},
      {{"new", "--app-screenshots", "https://x/1.png", "--"}, {"https://x/1.png"}},
      {{"new"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    CommandLineReading reading = readCommandLine(c.args);
    ASSERT_NE(reading.action, Action::usageError) << reading.text;
    EXPECT_EQ(optionsOf(reading).app.appScreenshots, c.screenshots);
  }
  // A value that looks like a list is one value, and not an address.
  EXPECT_EQ(readCommandLine({"new", "--app-screenshots", "[http://a,http://b]"}).action, Action::usageError);
}

TEST(OptionParsing, PathsAreMadeAbsoluteAgainstTheWorkingDirectory) {
  // Expected paths are built from the directory the test itself runs in, so nothing may change
  // that directory between this line and the readings below.
  const std::filesystem::path here = std::filesystem::current_path();
  CommandLineReading made = readCommandLine({"new", "-o", "out/../s.json", "--ipa", "/abs/N.ipa"});
  // Paths are compared part by part as written, so "out/../s.json" and "s.json" count as different
  // here even where both would open the same file.
  ASSERT_EQ(made.action, Action::runNew) << made.text;
  // Kept as typed: with a link at "out", the system resolves ".." from where the link points.
  EXPECT_EQ(made.newSource.outputPath, here / "out/../s.json");
  // This path is already absolute, so it is taken over without the working directory in front.
  EXPECT_EQ(made.newSource.ipas, std::vector<PackageLocation>{std::filesystem::path("/abs/N.ipa")});

  // Each --ipa takes one value, so the source may follow it; repeated, they are kept in order.
  CommandLineReading updated = readCommandLine({"update", "--ipa", "N.ipa", "sources/s.json", "--ipa", "dir"});
  ASSERT_EQ(updated.action, Action::runUpdate) << updated.text;
  EXPECT_EQ(updated.updateSource.sourcePath, here / "sources/s.json");
  // "dir" is stored like any other path: reading the command line does not tell a folder from a
  // package.
  EXPECT_EQ(updated.updateSource.ipas, (std::vector<PackageLocation>{here / "N.ipa", here / "dir"}));

  // Without the options nothing is filled in. The output path stays absent instead of receiving a
  // default at this stage.
  CommandLineReading plain = readCommandLine({"new"});
  EXPECT_FALSE(plain.newSource.outputPath.has_value());
  EXPECT_TRUE(plain.newSource.ipas.empty());
}

TEST(OptionParsing, AnIpaAtAWebAddressIsKeptAsGiven) {
  const std::filesystem::path here = std::filesystem::current_path();
  // The scheme is recognised in either case, and the address keeps its spelling, including "HTTP",
  // the "%20" and the query. "https.ipa" begins with the letters of a scheme but has no "://", so
  // it is a file name.
  const struct {
    std::string value;
    PackageLocation location;
  } cases[] = {
      {"https://example.com/r/My%20App.ipa?x=1", PackageLocation::at("https://example.com/r/My%20App.ipa?x=1")},
      {"HTTP://example.com/App.ipa", PackageLocation::at("HTTP://example.com/App.ipa")},
      // Only http and https are fetched; anything else is a path.
      {"ftp://example.com/App.ipa", PackageLocation(here / "ftp:/example.com/App.ipa")},
      {"https.ipa", PackageLocation(here / "https.ipa")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CommandLineReading reading = readCommandLine({"update", "s.json", "--ipa", c.value});
    ASSERT_EQ(reading.action, Action::runUpdate) << reading.text;
    EXPECT_EQ(reading.updateSource.ipas, std::vector<PackageLocation>{c.location});
  }
  // Once a value begins like a web address it has to be a valid one. The space makes it a usage
  // error; it does not fall back to being a path.
  EXPECT_EQ(readCommandLine({"new", "--ipa", "https://exa mple.com/App.ipa"}).action, Action::usageError);
}

}  // namespace
}  // namespace feedsmith
