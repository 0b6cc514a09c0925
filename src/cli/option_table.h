// Every option of `new` and `update` in one table: its name on the command
// line, its value placeholder, its help text and the check its value passes,
// and for the shared options the field it fills, the member of the source it
// governs and whether the import and the merge read it. The parser, the
// argument normaliser, the help, the import's options and the merge's given
// members all come from here, so the declaration order below is also the order
// in which help lists the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "source/merge.h"

namespace feedsmith {

// packageLocation: a web address (http or https) kept as given, else a file location.
// url: an absolute http or https address, as clients need every address a source holds; the tool never
// downloads from it, so user information in it is left out of what is written.
// downloadedUrl: the same, for an address the tool downloads from; its user information serves that download.
// name: a text that may not be empty (clients show nothing or refuse the entry).
// identifier: reverse-DNS text.
// seconds: a whole or decimal number of seconds, zero or more.
// category: a known app category in its documented spelling, anything else as typed.
// textInput: "-" for standard input, else a file location. count: a whole number from 1.
// githubRelease: "owner/repo" or "owner/repo@tag".
enum class ValueKind {
  text,
  name,
  fileLocation,
  packageLocation,
  url,
  downloadedUrl,
  textInput,
  count,
  tintColor,
  releaseDate,
  reportFormat,
  category,
  identifier,
  seconds,
  githubRelease
};

struct OptionDefinition {
  std::string flag;         // "--name" or "-o"; empty for the positional argument
  std::string placeholder;  // shown in angle brackets: "name", "o", "source-url"
  std::string help;
  ValueKind kind = ValueKind::text;
  bool repeatable = false;        // takes every following value and may be given again
  std::string group = "Options";  // the help section it is listed in

  // How help and errors name the option: "--tint-color <tint-color>", "-o <o>", "<source-url>".
  std::string display() const;
};

// One of the options both commands share. Its value lands in a field of the
// source options or, for the app and version options, of the import's record;
// the two screenshot lists (iPhone and iPad) are lists of the import's record,
// the repeatable options.
struct SharedOption {
  OptionDefinition definition;
  std::optional<std::string> SourceCommand::*sourceField = nullptr;
  std::optional<std::string> AppOptions::*appField = nullptr;
  std::vector<std::string> AppOptions::*listField = nullptr;
  // The member of the source, an app or a version that the option's value becomes.
  DocumentLevel level = DocumentLevel::source;
  const char* member = "";
  // The merge replaces the member only when the option was given. The other
  // source-level options need no such test: not given, they are null in the
  // generated tree.
  bool mergeConsults = false;

  // The option's field in `command`; null for a screenshot list.
  std::optional<std::string>* fieldIn(SourceCommand& command) const;
  const std::optional<std::string>* fieldIn(const SourceCommand& command) const;
  // The option's list in `command`; null for the single-value options.
  std::vector<std::string>* listIn(SourceCommand& command) const;
  bool givenIn(const SourceCommand& command) const;
};

const std::vector<SharedOption>& sharedOptions();

// The long names of the app and version options given in `command`, in
// declaration order: what only an app to edit or import can give effect to.
std::vector<std::string> givenAppOptions(const SourceCommand& command);
std::vector<std::string> givenVersionOptions(const SourceCommand& command);

// The options of each command ahead of the shared ones.
OptionDefinition outputOption();        // -o of `new`
OptionDefinition newIpaOption();        // --ipa of `new`
OptionDefinition sourceArgument();      // <source-url> of `update`
OptionDefinition updateIpaOption();     // --ipa of `update`
OptionDefinition bundleIdOption();      // --bundle-id of `update`
OptionDefinition versionOption();       // --version of `update`: the listed version to edit
OptionDefinition buildOption();         // --build of `update`
OptionDefinition keepVersionsOption();  // --keep-versions of `update`
OptionDefinition lockTimeoutOption();   // --lock-timeout of every command that locks the source
OptionDefinition featuredAppsOption();  // --featured-apps of `update`, repeatable
OptionDefinition announceOption();      // --announce of `update`, a flag

// Packages from a GitHub release, on `new` and `update`.
OptionDefinition githubReleaseOption();  // --github-release <owner/repo[@tag]>
OptionDefinition assetOption();          // --asset <glob>
OptionDefinition prereleaseOption();     // --prerelease, a flag

// How `new`, `update` and `remove` report: --dry-run (a flag) and --format text|json.
OptionDefinition dryRunOption();
OptionDefinition outcomeFormatOption();

// The value-taking options of each command, in declaration order (no positional).
std::vector<OptionDefinition> newValueOptions();
std::vector<OptionDefinition> updateValueOptions();

// The argument and options of `remove`.
OptionDefinition removeSourceArgument();  // <source>
OptionDefinition removeBundleIdOption();  // --bundle-id
OptionDefinition removeVersionOption();   // --version
OptionDefinition removeBuildOption();     // --build
std::vector<OptionDefinition> removeValueOptions();

// `new --force`: replace a file that is there and not empty.
OptionDefinition forceOption();

// The argument and options of `verify`.
OptionDefinition verifySourceArgument();  // <source>
OptionDefinition verifyIpaOption();       // --ipa, repeatable
OptionDefinition formatOption();          // --format text|json
std::vector<OptionDefinition> verifyValueOptions();
// The argument and options of `news add` and `news remove`, in declaration order.
OptionDefinition newsSourceArgument();  // <source>
struct NewsOption {
  OptionDefinition definition;
  std::optional<std::string> NewsCommand::*field = nullptr;  // null for --id, which fills `identifier`
};
const std::vector<NewsOption>& newsAddOptions();  // --id, --title, --caption, --date, ...
OptionDefinition newsIdOption(bool removing);     // --id, as `add` or `remove` describes it
OptionDefinition notifyOption();                  // --notify of `news add`, a flag
std::vector<OptionDefinition> newsAddValueOptions();
std::vector<OptionDefinition> newsRemoveValueOptions();

// Options of verify that take no value.
OptionDefinition remoteOption();
OptionDefinition allVersionsOption();

}  // namespace feedsmith
