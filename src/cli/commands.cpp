// The command tree: the root command `feedsmith` and its subcommands `new`,
// `update`, `remove`, `verify` and `news` (with `add` and `remove`), read with CLI11.
//
// What the user may type, and every text help shows, comes from the option
// table; this file wires that table into CLI11, turns each parse outcome into an
// exit status and writes help and usage errors. Help goes to standard output
// with status 0, usage errors to standard error with status 64; both happen
// before any file is read or written. Each value passes its check the moment it
// is read, so the first refused value on the line is the one reported.
#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/failure_path.h"
#include "cli/help_text.h"
#include "cli/option_table.h"
#include "cli/news_operation.h"
#include "cli/run_operations.h"
#include "build_settings.h"
#include "cli/verify_command.h"
#include "import/github_release.h"
#include "source/value_checks.h"
#include "net/address.h"
#include "util/edit_distance.h"
#include "util/errors.h"
#include "util/temp_dir.h"
#include "util/visible_text.h"
#include "verify/report.h"

namespace feedsmith {

namespace {

// The text that differs between commands, kept in one constant record per command. The `name` is
// also what namedCommand, helpCommand and normalizedCommandArguments compare the typed words with,
// so a renamed command changes in all three at once. Records are passed on by reference and must
// not be copied: helpText recognises the root by the address of its record.
struct CommandInfo {
  const char* name;
  const char* abstract;
  const char* usage;
  const char* helpHint;          // how to ask for this command's help
  std::string_view failureLine;  // the first failure line; none for the root, which only reads the line
  const char* doing;             // what running out of memory interrupted
};

const CommandInfo kRoot = {"feedsmith",
                           "Generate and update Korvane sources from .ipa files.",
                           "feedsmith <command> [<options>]",
                           "feedsmith --help",
                           {},
                           "reading the command line"};
const CommandInfo kNew = {"new",
                          "Create a new Korvane source, optionally from a provided .ipa file.",
                          "feedsmith new [-o <o>] [--ipa <ipa> ...] [--force] [<options>]",
                          "feedsmith help new",
                          console::kUnableToGenerate,
                          "generating the source"};
const CommandInfo kUpdate = {"update",
                             "Update an existing Korvane source.",
                             "feedsmith update <source-url> [--ipa <ipa> ...] [--bundle-id <bundle-id> "
                             "[--version <version> [--build <build>]]] [<options>]",
                             "feedsmith help update",
                             console::kUnableToUpdate,
                             "updating the source"};
const CommandInfo kRemove = {
    "remove",
    "Remove an app, or one version of it, from a Korvane source.",
    "feedsmith remove <source> --bundle-id <bundle-id> [--version <version> [--build <build>]]",
    "feedsmith help remove",
    console::kUnableToUpdate,
    "removing from the source"};
const CommandInfo kNews = {"news",
                           "Add or remove the news entries of an existing Korvane source.",
                           "feedsmith news <command> <source> [<options>]",
                           "feedsmith help news",
                           console::kUnableToUpdate,
                           "updating the source"};
const CommandInfo kNewsAdd = {"add",
                              "Add a news entry to a source, or replace the one with its identifier.",
                              "feedsmith news add <source> --id <id> --title <title> --caption <caption> [<options>]",
                              "feedsmith help news add",
                              console::kUnableToUpdate,
                              "updating the source"};
// Has the same `name` as kRemove; only the position tells them apart. "remove" as the first word
// is the app command, and after "news" it is this one, so lookups by name must test the word
// before it too.
const CommandInfo kNewsRemove = {"remove",
                                 "Remove a news entry from a source.",
                                 "feedsmith news remove <source> --id <id>",
                                 "feedsmith help news remove",
                                 console::kUnableToUpdate,
                                 "updating the source"};
const CommandInfo kVerify = {"verify",
                             "Check a Korvane source for problems, optionally against .ipa files.",
                             "feedsmith verify <source> [--ipa <ipa> ...] [--format text|json] "
                             "[--remote [--all-versions]]",
                             "feedsmith help verify",
                             kUnableToVerify,
                             "verifying the source"};

// A problem with the command line itself, reported with the command's usage.
class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::filesystem::path fileLocation(const std::string& text) {
  // Made absolute against the working directory now; the file need not exist. The
  // empty text names the working directory itself, as a relative path "" would.
  // Never normalised as text: with a link in it, "a/../b" is not "b" for the system.
  std::error_code ignored;
  // The error_code overloads keep a failure, such as a working directory that has been deleted,
  // from throwing in the middle of the parse; they return an empty path instead.
  std::filesystem::path path =
      text.empty() ? std::filesystem::current_path(ignored) : std::filesystem::absolute(text, ignored);
  // With no absolute form to be had, the text stays as typed, still relative.
  if (path.empty()) path = text;
  return path;
}

// A checked --ipa value: the address as given, or the absolute path it became.
PackageLocation packageLocation(const std::string& value) {
  // Expects a value that checkedValue has already passed, so what is not a web address is an
  // absolute path by now. Both functions ask isWebAddress; if they classified differently, an
  // address could be turned into a path under the working directory.
  return isWebAddress(value) ? PackageLocation::at(value) : PackageLocation(std::filesystem::path(value));
}

// "30", "2.5", "0": whole or decimal seconds, zero or more, to the millisecond; at most 10,000,000 s (about
// 115 days), which keeps every sum with a clock's time far from overflowing.
std::optional<std::chrono::milliseconds> secondsIn(std::string_view text) {
  // Without a point, `point` is npos: `whole` is then the entire text and `fraction` is empty,
  // which alone would look the same as "5.", so the test below asks for the point as well.
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // True for an empty part as well, which is why emptiness is tested separately.
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Refuses "", ".5", "5.", "-1", "1e3" and also "1.2.3", whose second point lands in the fraction
  // and is no digit there.
  if (whole.empty() || !digits(whole) || !digits(fraction) || (point != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  // Leading zeros do not count towards the length: "000000030" has nine characters, but
  // `significant` is 7 and two digits remain. For "000" the search finds nothing and the minimum
  // makes `significant` the full length, leaving none.
  const std::size_t significant = std::min(whole.find_first_not_of('0'), whole.size());
  // Must come before the multiplication below, since a long run of digits would overflow it. Eight
  // digits are enough for the limit of 10,000,000, and the largest such number, 99,999,999, is
  // still small for a long long after the factor of 1000.
  if (whole.size() - significant > 8) return std::nullopt;
  long long milliseconds = 0;
  for (char c : whole) milliseconds = milliseconds * 10 + (c - '0');
  milliseconds *= 1000;
  // The first three decimals weigh 100, 10 and 1 milliseconds, and further ones are dropped, not
  // rounded. "2.5" gives 2000 + 5 * 100 = 2500, and "0.0129" gives 0 + 10 + 2 = 12.
  for (std::size_t i = 0, scale = 100; i < fraction.size() && i < 3; ++i, scale /= 10)
    milliseconds += static_cast<long long>(fraction[i] - '0') * static_cast<long long>(scale);
  // Compared after the fraction is added, so "10000000" passes and "10000000.001" does not.
  if (milliseconds > 10'000'000'000LL) return std::nullopt;
  return std::chrono::milliseconds(milliseconds);
}

// A value's verdict under the source's value rules: an error is refused here
// (ValidationError), a warning added to `warnings` for standard error.
void judged(const OptionDefinition& definition, const std::string& text, const Judgement& judgement,
            const char* refusal, std::vector<std::string>& warnings) {
  // The message is the caller's `refusal`, not the judgement's own reason, which is used for
  // warnings alone. checkedValue catches the exception and puts the value and the option's name in
  // front of it.
  if (judgement.verdict == Verdict::error) throw ValidationError(refusal);
  if (judgement.verdict == Verdict::warning)
    warnings.push_back("\u26A0\uFE0F " + definition.flag + " '" + text + "': " + std::string(judgement.reason));
}

// The value of `raw` for `definition` after its check, or a CommandLineError naming the text and the option.
std::string checkedValue(const OptionDefinition& definition, const std::string& raw,
                         std::vector<std::string>& warnings) {
  // Compared before the mark is removed. A value option's real value arrives with the mark in
  // front, so even a user who types the very character of kMissingValue is not taken for one who
  // typed nothing.
  if (raw == kMissingValue) throw CommandLineError("Missing value for '" + definition.display() + "'");
  // A positional word comes from normalizeArguments without a mark, and unmarkValue leaves it as
  // it is.
  std::string text = unmarkValue(raw);
  // Clients cannot resolve a relative address, nor fetch another scheme.
  const std::string addressRefusal = definition.flag + " " + kAbsoluteAddressNeed;
  // The checks below throw ValidationError without knowing which option they serve; the handler at
  // the end turns that into the CommandLineError that readCommandLine reports with the command's
  // usage.
  try {
    switch (definition.kind) {
      case ValueKind::text: return text;
      case ValueKind::name:
        if (text.empty())
          throw ValidationError(definition.flag + " cannot be empty; clients show nothing or refuse the entry.");
        return text;
      case ValueKind::fileLocation: return fileLocation(text).string();
      case ValueKind::packageLocation:
        // A file's path is not judged as an address, so no address rule can refuse or warn about
        // it.
        if (!isWebAddress(text)) return fileLocation(text).string();
        judged(definition, shownAddress(text), judgeAddress(text), addressRefusal.c_str(), warnings);
        return text;
      // Judged like `url` below, but returned as typed, credentials included, whereas `url` drops
      // them.
      case ValueKind::downloadedUrl:
        judged(definition, shownAddress(text), judgeAddress(text), addressRefusal.c_str(), warnings);
        return text;
      case ValueKind::url:
        judged(definition, shownAddress(text), judgeAddress(text), addressRefusal.c_str(), warnings);
        // Nothing uses a password here: written, it would be published with the source.
        if (hasCredentials(text)) {
          // The judgement above saw the address as typed, but what is returned, and so stored in
          // the record, is the address without its credentials. The option therefore succeeds with
          // a value that differs from the user's, which is why a warning tells of it.
          std::string written = withoutCredentials(text);
          warnings.push_back("\u26A0\uFE0F " + definition.flag + " '" + shownAddress(text) +
                             "': nothing is downloaded from this address, so its credentials are left out; the "
                             "source carries " +
                             written + ".");
          return written;
        }
        return text;
      case ValueKind::tintColor:
        judged(definition, text, judgeTintColor(text), kInvalidTintColorMessage, warnings);
        return text;
      case ValueKind::releaseDate:
        judged(definition, text, judgeReleaseDate(text), kInvalidReleaseDateMessage, warnings);
        return text;
      // A lone "-" is kept as typed; passed through fileLocation it would become a file of that
      // name in the working directory.
      case ValueKind::textInput: return text == "-" ? text : fileLocation(text).string();
      case ValueKind::count: {
        // At most nine digits, so std::stoul below can neither throw nor leave the range of a
        // 32-bit number: 999999999 passes and 1000000000, with ten, does not. Leading zeros are
        // allowed, so "007" is 7, while "000" is refused as zero.
        const bool digits =
            !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
        // The order inside the condition matters: std::stoul throws on text without digits, so it
        // is reached only once `digits` holds.
        if (!digits || std::stoul(text) == 0) throw ValidationError("It must be a whole number from 1.");
        return text;
      }
      case ValueKind::category: return checkCategory(text);
      case ValueKind::identifier: return checkIdentifier(text);
      case ValueKind::reportFormat:
        // Exact and case-sensitive. The callbacks that store a format rely on it: they look only
        // for "json" at the start and take anything else as text.
        if (text != "text" && text != "json") throw ValidationError("Format must be text or json.");
        return text;
      case ValueKind::githubRelease:
        // The parsed name is thrown away here; the record keeps the text, and contradictoryRelease
        // later looks for the "@" in it.
        if (!readReleaseName(text))
          throw ValidationError("It must be owner/repo or owner/repo@tag, as GitHub names a repository.");
        return text;
      case ValueKind::seconds:
        // Only a check: the text is returned, and the --lock-timeout callbacks call secondsIn
        // again to store the number. Since it passed here, the optional they store holds a value.
        if (!secondsIn(text))
          throw ValidationError("It must be a number of seconds, such as 30 or 2.5, of at most 10000000.");
        return text;
    }
  } catch (const ValidationError& refusal) {
    // Only ValidationError is translated. A CommandLineError or an exception such as
    // std::bad_alloc goes through unchanged.
    throw CommandLineError("The value '" + shownAddress(text) + "' is invalid for '" + definition.display() +
                           "': " + refusal.what());
  }
  // Each case above returns or throws. A new ValueKind without a case would end here, and its text
  // would be accepted unchecked.
  return text;
}

// Declares one option whose values go through checkedValue and then to `store`. The definition is
// copied into the callback because callers pass temporaries, but `warnings` is held by reference
// and must outlive the parse; CommandLine keeps it beside the parser for that reason.
CLI::Option* addValueOption(CLI::App& app, const OptionDefinition& definition, std::function<void(std::string)> store,
                            std::vector<std::string>& warnings) {
  // Runs inside CLI11's parse. The CommandLineError it may throw is not one of CLI11's own
  // exceptions, so it leaves the parse at the first refused value and reaches its own handler in
  // readCommandLine. Returning false would make CLI11 report a conversion failure of its own, so
  // refusals are thrown instead.
  CLI::callback_t callback = [definition, store = std::move(store), &warnings](const CLI::results_t& results) {
    for (const std::string& raw : results) store(checkedValue(definition, raw, warnings));
    return true;
  };
  // A definition without a flag is a positional argument. CLI11 tells the two apart by the name: a
  // placeholder has no leading dashes, so it is declared as a positional.
  const bool positional = definition.flag.empty();
  CLI::Option* option =
      app.add_option(positional ? definition.placeholder : definition.flag, callback, definition.help);
  // Every value arrives as its own word (see arguments.h), and is checked at once.
  option->expected(1)->trigger_on_parse();
  // For help alone. optionTerm prints this type name after the flags, and for a positional
  // argument it is the whole term.
  option->type_name("<" + definition.placeholder + ">" + (definition.repeatable ? " ..." : ""));
  option->group(positional ? "Arguments" : definition.group);
  return option;
}

// Binds the options that `new` and `update` have in common to one record. The callbacks keep
// pointers into `record`, so it must stay at its address until the parse is over.
void addSharedOptions(CLI::App& app, SourceCommand& record, std::vector<std::string>& warnings) {
  for (const SharedOption& shared : sharedOptions()) {
    // An option has either a single field, where a repeated option overwrites the earlier value,
    // or a list, where it appends. One that has neither in this record is not declared, and the
    // command treats it as unknown.
    if (std::optional<std::string>* field = shared.fieldIn(record)) {
      addValueOption(
          app, shared.definition, [field](std::string v) { *field = std::move(v); }, warnings);
    } else if (std::vector<std::string>* list = shared.listIn(record)) {
      addValueOption(
          app, shared.definition, [list](std::string v) { list->push_back(std::move(v)); }, warnings);
    }
  }
}

// --github-release, --asset and --prerelease, into the shared options.
void addReleaseOptions(CLI::App& app, SourceCommand& record, std::vector<std::string>& warnings) {
  // Whether --asset and --prerelease go with the rest cannot be judged here, since
  // --github-release may follow them on the line; contradictoryRelease decides once the whole line
  // is read.
  addValueOption(
      app, githubReleaseOption(), [&record](std::string v) { record.githubRelease = std::move(v); }, warnings);
  addValueOption(
      app, assetOption(), [&record](std::string v) { record.assetGlob = std::move(v); }, warnings);
  const OptionDefinition prerelease = prereleaseOption();
  app.add_flag(prerelease.flag, record.prerelease, prerelease.help)->group(prerelease.group);
}

// --dry-run and --format of a writing command.
void addOutputOptions(CLI::App& app, RunOutput& output, std::vector<std::string>& warnings) {
  const OptionDefinition dryRun = dryRunOption();
  app.add_flag(dryRun.flag, output.dryRun, dryRun.help)->group(dryRun.group);
  addValueOption(
      app, outcomeFormatOption(),
      [&output](const std::string& v) {
        output.format = v.rfind("json", 0) == 0 ? ReportFormat::json : ReportFormat::text;  // checked: text or json
      },
      warnings);
}

// The parser and the option records it fills.
struct CommandLine {
  // The callbacks declared below capture `this`, or pointers and references to the records and
  // `warnings`. A CommandLine must therefore stay where it was constructed for as long as it
  // parses; readCommandLine keeps it as a local and copies the filled record out.
  CLI::App root{kRoot.abstract, kRoot.name};
  CLI::App* newCommand = nullptr;
  CLI::App* updateCommand = nullptr;
  CLI::Option* versionFlag = nullptr;
  CLI::App* verifyCommand = nullptr;
  CLI::App* removeCommand = nullptr;
  CLI::App* newsCommand = nullptr;
  CLI::App* newsAddCommand = nullptr;
  CLI::App* newsRemoveCommand = nullptr;
  NewSource newRecord;
  UpdateSource updateRecord;
  VerifySource verifyRecord;
  RemoveSource removeRecord;
  // Two records of one type, because `action` is fixed when the command is declared, before it is
  // known which of the two the line will use.
  NewsCommand newsAddRecord;
  NewsCommand newsRemoveRecord;
  std::vector<std::string> warnings;  // about values that are written all the same

  CommandLine() {
    // Belongs to the root alone. `feedsmith --version` sets it, while in `feedsmith update
    // <source> --version 2.0` the word reaches the update command, whose option of that name takes
    // a value.
    versionFlag = root.add_flag("--version")->description("Show the version.");
    // Must come before the commands are added: CLI11 copies the parent's help flag into a
    // subcommand when it is created, so one added earlier would keep CLI11's default flag and
    // text.
    root.set_help_flag("-h,--help", "Show help information.");
    // Zero is allowed so that `--version` alone is a valid line, and so that a line without a
    // command reaches the help at the end of readCommandLine instead of a CLI11 error.
    root.require_subcommand(0, 1);

    // The order here is the order in which help lists the commands.
    addNewCommand();
    addUpdateCommand();
    addRemoveCommand();
    addVerifyCommand();
    addNewsCommands();
  }

  // The order of the calls is what help shows: options appear as declared, and a section stands
  // where its first option was. Moving a call changes the help text but not what is accepted.
  void addNewCommand() {
    newCommand = root.add_subcommand(kNew.name, kNew.abstract);
    addValueOption(
        *newCommand, outputOption(), [this](const std::string& v) { newRecord.outputPath = v; }, warnings);
    addValueOption(
        *newCommand, newIpaOption(), [this](const std::string& v) { newRecord.ipas.push_back(packageLocation(v)); },
        warnings);
    addOutputOptions(*newCommand, newRecord.output, warnings);
    addReleaseOptions(*newCommand, newRecord.options, warnings);
    addValueOption(
        *newCommand, lockTimeoutOption(), [this](const std::string& v) { newRecord.lockTimeout = secondsIn(v); },
        warnings);
    addSharedOptions(*newCommand, newRecord.options, warnings);
    const OptionDefinition force = forceOption();
    newCommand->add_flag(force.flag, newRecord.force, force.help)->group(force.group);
  }

  void addUpdateCommand() {
    updateCommand = root.add_subcommand(kUpdate.name, kUpdate.abstract);
    // Marked as required, so a line without it ends in CLI11's RequiredError, for which
    // readCommandLine writes its own message. That handler names the argument by command, so
    // another required option here would be reported as a missing source.
    addValueOption(
        *updateCommand, sourceArgument(), [this](const std::string& v) { updateRecord.sourcePath = v; }, warnings)
        ->required();
    addValueOption(
        *updateCommand, updateIpaOption(),
        [this](const std::string& v) { updateRecord.ipas.push_back(packageLocation(v)); }, warnings);
    addValueOption(
        *updateCommand, bundleIdOption(), [this](const std::string& v) { updateRecord.bundleIdentifier = v; },
        warnings);
    addValueOption(
        *updateCommand, versionOption(), [this](const std::string& v) { updateRecord.version = v; }, warnings);
    addValueOption(
        *updateCommand, buildOption(), [this](const std::string& v) { updateRecord.build = v; }, warnings);
    addValueOption(
        *updateCommand, keepVersionsOption(),
        [this](const std::string& v) { updateRecord.keepVersions = std::stoul(v); },  // checked: 1 to 999999999
        warnings);
    addOutputOptions(*updateCommand, updateRecord.output, warnings);
    addReleaseOptions(*updateCommand, updateRecord.options, warnings);
    addValueOption(
        *updateCommand, lockTimeoutOption(), [this](const std::string& v) { updateRecord.lockTimeout = secondsIn(v); },
        warnings);
    addSharedOptions(*updateCommand, updateRecord.options, warnings);
    // Appended in the order typed, after the shared options so that help lists it behind them.
    addValueOption(
        *updateCommand, featuredAppsOption(),
        [this](std::string v) { updateRecord.featuredApps.push_back(std::move(v)); }, warnings);
    const OptionDefinition announce = announceOption();
    updateCommand->add_flag(announce.flag, updateRecord.announce, announce.help)->group(announce.group);
  }

  void addRemoveCommand() {
    removeCommand = root.add_subcommand(kRemove.name, kRemove.abstract);
    addValueOption(
        *removeCommand, removeSourceArgument(), [this](const std::string& v) { removeRecord.sourcePath = v; }, warnings)
        ->required();
    // Needed by the command but not marked as required: contradictoryRemoval reports its absence
    // after the parse, so an unknown word on the same line is reported first.
    addValueOption(
        *removeCommand, removeBundleIdOption(), [this](const std::string& v) { removeRecord.bundleIdentifier = v; },
        warnings);
    addValueOption(
        *removeCommand, removeVersionOption(), [this](const std::string& v) { removeRecord.version = v; }, warnings);
    addValueOption(
        *removeCommand, removeBuildOption(), [this](const std::string& v) { removeRecord.build = v; }, warnings);
    addValueOption(
        *removeCommand, lockTimeoutOption(), [this](const std::string& v) { removeRecord.lockTimeout = secondsIn(v); },
        warnings);
    addOutputOptions(*removeCommand, removeRecord.output, warnings);
  }

  void addVerifyCommand() {
    verifyCommand = root.add_subcommand(kVerify.name, kVerify.abstract);
    addValueOption(
        *verifyCommand, verifySourceArgument(), [this](const std::string& v) { verifyRecord.sourcePath = v; }, warnings)
        ->required();
    addValueOption(
        *verifyCommand, verifyIpaOption(),
        [this](const std::string& v) { verifyRecord.ipas.push_back(packageLocation(v)); }, warnings);
    addValueOption(
        *verifyCommand, formatOption(),
        [this](const std::string& v) {
          verifyRecord.format =
              v.rfind("json", 0) == 0 ? ReportFormat::json : ReportFormat::text;  // checked: text or json
        },
        warnings);
    // Pairs each definition with the member its flag sets, so both are declared by one statement.
    // That --all-versions needs --remote is tested in readCommandLine, since the two may come in
    // either order.
    for (auto [definition, field] :
         {std::pair{remoteOption(), &VerifySource::remote}, std::pair{allVersionsOption(), &VerifySource::allVersions}})
      verifyCommand->add_flag(definition.flag, verifyRecord.*field, definition.help)->group(definition.group);
  }

  void addNewsCommands() {
    newsCommand = root.add_subcommand(kNews.name, kNews.abstract);
    // Zero is allowed here too: `feedsmith news` on its own parses, and readCommandLine answers it
    // with the help of `news`.
    newsCommand->require_subcommand(0, 1);
    newsAddCommand = newsCommand->add_subcommand(kNewsAdd.name, kNewsAdd.abstract);
    newsAddRecord.action = NewsCommand::Action::add;
    addValueOption(
        *newsAddCommand, newsSourceArgument(), [this](const std::string& v) { newsAddRecord.sourcePath = v; },
        warnings);
    for (const NewsOption& option : newsAddOptions()) {
      // Copied, and captured by value, because the callback runs during the parse, when the loop's
      // `option` no longer exists. A null field stands for the identifier, which is a plain member
      // shared with `news remove` and not one of the optional fields the table can point to.
      auto field = option.field;
      addValueOption(
          *newsAddCommand, option.definition,
          [this, field](std::string v) {
            if (field != nullptr) newsAddRecord.*field = std::move(v);
            else newsAddRecord.identifier = std::move(v);
          },
          warnings);
    }
    addValueOption(
        *newsAddCommand, lockTimeoutOption(),
        [this](const std::string& v) { newsAddRecord.lockTimeout = secondsIn(v); }, warnings);
    const OptionDefinition notify = notifyOption();
    newsAddCommand->add_flag(notify.flag, newsAddRecord.notify, notify.help)->group(notify.group);
    addOutputOptions(*newsAddCommand, newsAddRecord.output, warnings);
    newsRemoveCommand = newsCommand->add_subcommand(kNewsRemove.name, kNewsRemove.abstract);
    newsRemoveRecord.action = NewsCommand::Action::remove;
    addValueOption(
        *newsRemoveCommand, newsSourceArgument(), [this](const std::string& v) { newsRemoveRecord.sourcePath = v; },
        warnings);
    addValueOption(
        *newsRemoveCommand, newsIdOption(true), [this](const std::string& v) { newsRemoveRecord.identifier = v; },
        warnings);
    addValueOption(
        *newsRemoveCommand, lockTimeoutOption(),
        [this](const std::string& v) { newsRemoveRecord.lockTimeout = secondsIn(v); }, warnings);
    addOutputOptions(*newsRemoveCommand, newsRemoveRecord.output, warnings);
  }

  // Gives the constant record itself, never a copy, as helpText needs. An app that is none of the
  // commands counts as the root.
  const CommandInfo& infoOf(const CLI::App* app) const {
    if (app == newCommand) return kNew;
    if (app == updateCommand) return kUpdate;
    if (app == verifyCommand) return kVerify;
    if (app == removeCommand) return kRemove;
    if (app == newsCommand) return kNews;
    if (app == newsAddCommand) return kNewsAdd;
    if (app == newsRemoveCommand) return kNewsRemove;
    return kRoot;
  }

  // The subcommand being read, or the root.
  CLI::App* current() {
    // Also asked after a callback has thrown in the middle of the parse: CLI11 counts a subcommand
    // as parsed as soon as it starts on its words, so the error is shown with the right usage.
    if (newCommand->parsed()) return newCommand;
    if (updateCommand->parsed()) return updateCommand;
    if (verifyCommand->parsed()) return verifyCommand;
    if (removeCommand->parsed()) return removeCommand;
    // The two below `news` are asked before `news` itself, which counts as parsed whenever one of
    // them does. Asked first, it would hide them, and an error in `news add` would show the usage
    // of `news`.
    if (newsAddCommand->parsed()) return newsAddCommand;
    if (newsRemoveCommand->parsed()) return newsRemoveCommand;
    if (newsCommand->parsed()) return newsCommand;
    return &root;
  }
};

// The left column of a help entry. A flag with the names h and help becomes "-h, --help"; an
// option that takes a value has its "<placeholder>" added.
std::string optionTerm(const CLI::Option& option) {
  if (option.get_positional()) return option.get_type_name();
  std::vector<std::string> names;
  for (const std::string& s : option.get_snames()) names.push_back("-" + s);
  for (const std::string& l : option.get_lnames()) names.push_back("--" + l);
  std::string term;
  for (const std::string& n : names) term += (term.empty() ? "" : ", ") + n;
  // Flags expect no value, so their maximum is 0 and no type name follows them.
  if (option.get_expected_max() > 0) term += " " + option.get_type_name();
  return term;
}

std::string helpText(const CLI::App& app, const CommandInfo& info) {
  HelpPage page{app.get_description(), info.usage, {}, {}};
  // Sections in the order their first option was declared; help itself closes the first "Options".
  auto section = [&page](const std::string& title) -> HelpSection& {
    for (HelpSection& s : page.sections)
      if (s.title == title) return s;
    // The reference is good only until the next section is added, as the vector may then move its
    // elements. Callers use it within the same statement.
    return page.sections.emplace_back(HelpSection{title, {}});
  };
  // Left out of the loop below and added after it, since CLI11 lists the help flag first, ahead of
  // the options declared later.
  const CLI::Option* help = app.get_help_ptr();
  for (const CLI::Option* option : app.get_options())
    if (option != help)
      section(option->get_group()).entries.push_back({optionTerm(*option), option->get_description()});
  std::vector<HelpEntry> commands;
  // The filter that accepts everything makes CLI11 return the declared subcommands. Without a
  // filter it returns those found on the line, and for `feedsmith help` the list would be empty.
  for (const CLI::App* sub : const_cast<CLI::App&>(app).get_subcommands([](CLI::App*) { return true; }))
    commands.push_back({sub->get_name(), sub->get_description()});
  if (!commands.empty()) {
    page.sections.insert(page.sections.begin(), HelpSection{"Commands", commands});
    // Compared by address. The root's footer reads "feedsmith help <command>" and that of `news`
    // reads "feedsmith help news <command>".
    const std::string parent = &info == &kRoot ? std::string() : std::string(info.name) + " ";
    page.footer = "See 'feedsmith help " + parent + "<command>' for the options of each command.";
  }
  if (help != nullptr) section("Options").entries.push_back({optionTerm(*help), help->get_description()});
  return renderHelp(page);
}

using Action = CommandLineReading::Action;

// CommandLineReading is filled by position: the action, the text, then the records of new, update,
// verify, remove and news, and last the warnings. A member added in between shifts the braces of
// every such return in this file.
CommandLineReading helpReading(const CLI::App& app, const CommandInfo& info) {
  return {Action::help, helpText(app, info), {}, {}, {}, {}, {}, {}};
}

// The message may quote words from the command line, so it goes through visibleText; the usage and
// the hint are constants and do not need it. runCommandLine also calls this for the text alone, to
// word a failure in the same form.
CommandLineReading usageError(const std::string& message, const CommandInfo& info) {
  return {Action::usageError,
          "Error: " + visibleText(message) + "\nUsage: " + info.usage + "\n  See '" + info.helpHint +
              "' for more information.\n",
          {},
          {},
          {},
          {},
          {},
          {}};
}

// The words that name the commands of `app` (the root's also "help") and the options it takes, for "did you mean".
std::vector<std::string> commandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : const_cast<CLI::App&>(app).get_subcommands([](CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  // Only the root has no parent. "help" is answered before CLI11 runs and is not declared as a
  // subcommand, so it has to be added by hand to be suggested.
  if (app.get_parent() == nullptr) names.emplace_back("help");
  return names;
}

// Positional arguments have neither short nor long names and so add nothing here; the help flag is
// included.
std::vector<std::string> optionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& s : option->get_snames()) names.push_back("-" + s);
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

// "; did you mean 'x'?" when one of `candidates` is near `word`.
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  std::optional<std::string> nearest = nearestName(word, candidates);
  return nearest ? "; did you mean '" + *nearest + "'?" : std::string();
}

// True for "source.json" and "Source.JSON".
bool endsWithJson(std::string_view word) {
  constexpr std::string_view suffix = ".json";
  // Something must stand before the suffix: ".json" alone is not taken for a file name.
  if (word.size() <= suffix.size()) return false;
  std::string_view end = word.substr(word.size() - suffix.size());
  // Only the typed side is lowered, and only A to Z, so the suffix constant has to stay in lower
  // case.
  return std::equal(end.begin(), end.end(), suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The message for the first word nobody took on the line of `app`; `atRoot` where a command was expected.
std::string unexpectedWord(const std::string& word, const CLI::App& app, bool atRoot) {
  // Options are recognised first, even where a command was expected. The name is cut at the "=",
  // so "--titel=My App" is reported and compared as "--titel", without its value.
  if (looksLikeOption(word)) {
    const std::string name = word.substr(0, word.find('='));
    return "Unknown option '" + name + "'" + didYouMean(name, optionNames(app));
  }
  if (atRoot) return "Unknown command '" + word + "'" + didYouMean(word, commandNames(app));
  return "Unexpected argument '" + word + "'";
}

// `feedsmith help [command]`: help is not a command of its own, only another way to ask.
CommandLineReading helpCommand(CommandLine& line, const std::vector<std::string>& args) {
  // `args` still has "help" in front, so one word means the root's page. Nothing here has been
  // normalised or parsed; the CommandLine serves only for its declarations.
  if (args.size() == 1) return helpReading(line.root, kRoot);
  if (args.size() == 2 && args[1] == kNew.name) return helpReading(*line.newCommand, kNew);
  if (args.size() == 2 && args[1] == kUpdate.name) return helpReading(*line.updateCommand, kUpdate);
  if (args.size() == 2 && args[1] == kVerify.name) return helpReading(*line.verifyCommand, kVerify);
  if (args.size() == 2 && args[1] == kRemove.name) return helpReading(*line.removeCommand, kRemove);
  // The one command with commands of its own, so one more word may follow. Its errors are shown
  // with the usage of `news`, not the root's.
  if (args.size() >= 2 && args[1] == kNews.name) {
    if (args.size() == 2) return helpReading(*line.newsCommand, kNews);
    if (args.size() == 3 && args[2] == kNewsAdd.name) return helpReading(*line.newsAddCommand, kNewsAdd);
    if (args.size() == 3 && args[2] == kNewsRemove.name) return helpReading(*line.newsRemoveCommand, kNewsRemove);
    return usageError(unexpectedWord(args[2], *line.newsCommand, args.size() == 3), kNews);
  }
  // A single unknown word is treated as a misspelt command and may bring a suggestion; in `help
  // new extra` the word after the command is reported as unexpected.
  if (args.size() == 2) return usageError(unexpectedWord(args[1], line.root, true), kRoot);
  return usageError(unexpectedWord(args[2], line.root, false), kRoot);
}

std::string joinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// What --asset and --prerelease need.
std::optional<std::string> contradictoryRelease(const SourceCommand& options) {
  // Shared by `new` and `update`, and called after the parse because the options may come in any
  // order. As in the checks below, the first contradiction found is the one reported.
  if (options.assetGlob && !options.githubRelease) return std::string("--asset needs --github-release.");
  if (options.prerelease && !options.githubRelease) return std::string("--prerelease needs --github-release.");
  if (options.prerelease && options.githubRelease && options.githubRelease->find('@') != std::string::npos)
    return std::string("--prerelease picks the newest release; it cannot be given with a tag, which names one.");
  return std::nullopt;
}

// What `update` was asked that it cannot do, judged from the options alone.
std::optional<std::string> contradictoryUpdate(const UpdateSource& update) {
  // Runs in two parts. The tests up to --announce hold for any update; those after the early
  // return concern an edit without a package, where --bundle-id, alone or with --version, picks
  // what is edited.
  const SourceCommand& options = update.options;
  if (auto refusal = contradictoryRelease(options)) return refusal;
  const bool packagesGiven = !update.ipas.empty() || options.githubRelease;
  if (options.app.versionDownloadURL && options.downloadURLBase)
    return std::string("--version-download-url and --download-url-base cannot be given together.");
  if (options.app.versionDescription && options.versionDescriptionFile)
    return std::string("--version-description and --version-description-file cannot be given together.");
  // The three options form a chain: --build needs --version, which needs --bundle-id. With
  // `--build 5` alone the user is told of the nearest missing link, and past these two tests a
  // given build implies both of the others.
  if (update.build && !update.version) return std::string("--build needs --version.");
  if (update.version && !update.bundleIdentifier) return std::string("--version needs --bundle-id.");
  if (update.version && !update.ipas.empty())
    return std::string("--version picks a listed version to edit without its package; it cannot be given with --ipa.");
  if (update.version && options.githubRelease)
    return std::string(
        "--version picks a listed version to edit without its package; it cannot be given with "
        "--github-release.");
  if (update.announce && !packagesGiven)
    return std::string("--announce needs --ipa or --github-release: it announces the imported version.");
  // From here on --bundle-id is given and no package is, and the remaining tests rely on both.
  if (!update.bundleIdentifier || packagesGiven) return std::nullopt;
  // The names of the options given that set a version's values; the message below quotes them,
  // with "needs" for one and "need" for several.
  std::vector<std::string> names = givenVersionOptions(options);
  if (!update.version) {
    // Without a package or a listed version there is no version to give these values to.
    if (names.empty()) return std::nullopt;
    return joinedNames(names) + (names.size() == 1 ? " needs" : " need") +
           " --ipa or --version; --bundle-id alone edits only the app.";
  }
  // Asked before the test for an empty list, so that `--version 1.0 --download-url-base <url>`
  // gets this answer whether or not other values were given.
  if (options.downloadURLBase)
    return std::string("--download-url-base needs --ipa; a listed version takes --version-download-url.");
  if (names.empty())
    return std::string(
        "--version needs what to change in that version: --version-download-url, --version-date, "
        "--version-description or --version-description-file.");
  return std::nullopt;
}

std::optional<std::string> contradictoryNew(const NewSource& created) {
  const SourceCommand& options = created.options;
  if (auto refusal = contradictoryRelease(options)) return refusal;
  if (options.app.versionDownloadURL && options.downloadURLBase)
    return std::string("--version-download-url and --download-url-base cannot be given together.");
  if (options.app.versionDescription && options.versionDescriptionFile)
    return std::string("--version-description and --version-description-file cannot be given together.");
  return std::nullopt;
}

std::optional<std::string> contradictoryRemoval(const RemoveSource& removal) {
  // Comes first, so a line with --build alone is told about the missing identifier before the
  // missing version.
  if (!removal.bundleIdentifier)
    return std::string("Missing expected option '" + removeBundleIdOption().display() + "'");
  if (removal.build && !removal.version) return std::string("--build needs --version.");
  return std::nullopt;
}

// Used for standard error alone. The result is not looked at, since there is no further stream on
// which a failure could be told; standard output is checked by finishStandardOutput.
void write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The lines on standard output are part of the result: when they cannot all
// be written (a full disk, a closed pipe), the run fails, as the standard
// tools do, even though the work itself is done and stays done.
int finishStandardOutput(int status) {
  // Cleared so that a value left by some earlier call is not named as the reason.
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  // Saved at once, before the later calls can change it.
  int error = errno;
  // An earlier write may have failed while this last flush had nothing left to do and succeeded;
  // the stream's error mark still tells of it. The reason is lost by then, so `error` can be 0 and
  // the message then names none.
  failed = failed || std::ferror(stdout) != 0;
  errno = 0;
  // Some errors appear only at the close. The stream is closed even when a failure is already
  // known, but the first reason is kept. Nothing may use standard output after this, so the
  // function has to be the last step of a run.
  if (std::fclose(stdout) != 0 && !failed) {
    failed = true;
    error = errno;
  }
  if (!failed) return status;
  std::string message = "Could not write to standard output";
  if (error != 0) message += std::string(": ") + std::strerror(error);
  write(stderr, message + ".\n");
  // Replaces whatever status the run had, a failing one included.
  return 1;
}

// Carries out what readCommandLine decided. For a command that does work, `failure.report` is set
// before prepareToRun, so that an exception from there or from the run itself already finds the
// report that suits the chosen output; help and usage errors need none.
int runCommand(const CommandLineReading& reading, CommandFailure& failure) {
  switch (reading.action) {
    case Action::help:
    // The result of the write is not tested here: a failure marks the stream, and
    // finishStandardOutput finds the mark and changes the status.
    case Action::version: std::fwrite(reading.text.data(), 1, reading.text.size(), stdout); return 0;
    case Action::usageError: write(stderr, reading.text); return kUsageStatus;
    case Action::runNew:
      failure.report = outcomeFailureReport(reading.newSource.output);
      prepareToRun();
      return runNewSource(reading.newSource, reading.warnings);
    case Action::runUpdate:
      failure.report = outcomeFailureReport(reading.updateSource.output);
      prepareToRun();
      return runUpdateSource(reading.updateSource, reading.warnings);
    case Action::runRemove:
      failure.report = outcomeFailureReport(reading.removeSource.output);
      prepareToRun();
      return runRemoveSource(reading.removeSource);
    case Action::runVerify:
      failure.report = verifyFailureReport(reading.verifySource);
      prepareToRun();
      return runVerifySource(reading.verifySource);
    case Action::runNews:
      failure.report = outcomeFailureReport(reading.news.output);
      prepareToRun();
      return runNewsCommand(reading.news);
  }
  return kUsageStatus;
}

// The command the first word names, before the line is read: how its failures look.
const CommandInfo& namedCommand(int argc, char** argv) {
  // Looks at the raw words because it must answer before anything can fail, the parse included. It
  // matches whole words by position, so `feedsmith --version new` counts as the root. The result
  // refers to a constant, so runCommandLine may keep it for the entire run.
  if (argc > 1) {
    for (const CommandInfo* info : {&kNew, &kUpdate, &kVerify, &kRemove})
      if (std::strcmp(argv[1], info->name) == 0) return *info;
    if (std::strcmp(argv[1], kNews.name) == 0) {
      // The count is tested first, because argv ends in a null pointer that strcmp must not be
      // given.
      if (argc > 2 && std::strcmp(argv[2], kNewsAdd.name) == 0) return kNewsAdd;
      if (argc > 2 && std::strcmp(argv[2], kNewsRemove.name) == 0) return kNewsRemove;
      return kNews;
    }
  }
  return kRoot;
}

// What `news add` and `news remove` cannot run without; CLI11 is not asked to
// require them, so that an unknown word is reported before a missing one.
std::optional<std::string> missingNewsValue(const NewsCommand& news) {
  // Reported in a fixed order: the source, the identifier, then the title and caption in the order
  // of the option table. The first two are plain strings, so empty means not given; title and
  // caption are optionals, and an empty one counts as given here.
  if (news.sourcePath.empty()) return "Missing expected argument '" + newsSourceArgument().display() + "'";
  if (news.identifier.empty()) return "Missing required option '" + newsIdOption(false).display() + "'";
  if (news.action == NewsCommand::Action::remove) return std::nullopt;
  for (const NewsOption& option : newsAddOptions())
    if (option.field == &NewsCommand::title || option.field == &NewsCommand::caption)
      if (!(news.*option.field)) return "Missing required option '" + option.definition.display() + "'";
  return std::nullopt;
}

}  // namespace

namespace {

// The arguments with a command's value options normalized (normalizeArguments), the command's
// own words kept in front.
std::vector<std::string> normalizedCommandArguments(std::vector<std::string> args) {
  // Needs at least one word; readCommandLine has answered the empty line before. `news` comes
  // first because its commands are two words long. `news` alone, or with an unknown second word,
  // matches neither branch and is passed on unchanged for the parse to judge.
  if (args[0] == kNews.name && args.size() > 1 && (args[1] == kNewsAdd.name || args[1] == kNewsRemove.name)) {
    std::vector<std::string> rest(args.begin() + 2, args.end());
    rest = normalizeArguments(rest, args[1] == kNewsAdd.name ? newsAddValueOptions() : newsRemoveValueOptions());
    rest.insert(rest.begin(), {args[0], args[1]});
    return rest;
  }
  if (args[0] == kNew.name || args[0] == kUpdate.name || args[0] == kVerify.name || args[0] == kRemove.name) {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // The table has to be the command's own, since it decides which words take the next one as
    // their value. A flag missing from it is copied through, and its following word stays a
    // separate argument.
    rest = normalizeArguments(rest, args[0] == kNew.name      ? newValueOptions()
                                    : args[0] == kUpdate.name ? updateValueOptions()
                                    : args[0] == kRemove.name ? removeValueOptions()
                                                              : verifyValueOptions());
    rest.insert(rest.begin(), args[0]);
    return rest;
  }
  return args;
}

}  // namespace

CommandLineReading readCommandLine(std::vector<std::string> args) {
  CommandLine line;
  // Answered before args[0] is touched, here and in normalizedCommandArguments, both of which need
  // a first word.
  if (args.empty()) return helpReading(line.root, kRoot);
  if (args[0] == "help") return helpCommand(line, args);

  args = normalizedCommandArguments(std::move(args));
  std::reverse(args.begin(), args.end());  // CLI11 reads the vector from its end

  try {
    // The option callbacks run in here and fill the records and warnings. The handlers below go
    // from the particular to the general: CallForHelp, RequiredError and ExtrasError all derive
    // from ParseError, which would take them if it came first.
    line.root.parse(args);
  } catch (const CLI::CallForHelp&) {
    // Help is raised before CLI11 looks for missing arguments, so `feedsmith update --help` works
    // without a source. A value refused earlier on the same line still wins, as its callback
    // throws while the words are being read.
    CLI::App* app = line.current();
    return helpReading(*app, line.infoOf(app));
  } catch (const CommandLineError& error) {
    return usageError(error.what(), line.infoOf(line.current()));
  } catch (const CLI::RequiredError&) {
    // Only a command's source file is required. An unknown option explains
    // more than the missing path it may have been meant as.
    CLI::App* app = line.current();
    const CommandInfo& info = line.infoOf(app);
    std::vector<std::string> extras = app->remaining();
    if (!extras.empty()) return usageError(unexpectedWord(extras.front(), *app, false), info);
    // `update` is the last arm; `new` and the news commands mark nothing as required and so do not
    // come here.
    const OptionDefinition argument = app == line.verifyCommand   ? verifySourceArgument()
                                      : app == line.removeCommand ? removeSourceArgument()
                                                                  : sourceArgument();
    return usageError("Missing expected argument '" + argument.display() + "'", info);
  } catch (const CLI::ExtrasError&) {
    CLI::App* app = line.current();
    std::vector<std::string> extras = app->remaining();
    // The word may have been left with the root instead of the subcommand, so the root is asked
    // when the subcommand has none.
    if (extras.empty()) extras = line.root.remaining();
    std::string message = extras.empty()
                              ? "Unexpected arguments"
                              : unexpectedWord(extras.front(), *app, app == &line.root || app == line.newsCommand);
    // `new` has no argument; a file named there was meant as its output.
    if (app == line.newCommand && !extras.empty() && !looksLikeOption(extras.front()) && endsWithJson(extras.front()))
      message += ": new takes its output file with -o, as in 'feedsmith new -o " + extras.front() + "'";
    return usageError(message, line.infoOf(app));
  } catch (const CLI::ParseError& error) {
    return usageError(error.what(), line.infoOf(line.current()));
  }

  // Asked before any command, so `feedsmith --version new` prints the version and creates nothing.
  if (line.versionFlag->count() > 0)
    return {Action::version, std::string(kRoot.name) + " " + settings::kVersion + "\n", {}, {}, {}, {}, {}, {}};
  // Each branch tests the options against one another, which the callbacks could not do one value
  // at a time, and then copies its record into the result, because `line` is gone after the
  // return.
  if (line.newCommand->parsed()) {
    if (auto refusal = contradictoryNew(line.newRecord)) return usageError(*refusal, kNew);
    return {Action::runNew, {}, line.newRecord, {}, {}, {}, {}, line.warnings};
  }
  if (line.updateCommand->parsed()) {
    if (auto refusal = contradictoryUpdate(line.updateRecord)) return usageError(*refusal, kUpdate);
    return {Action::runUpdate, {}, {}, line.updateRecord, {}, {}, {}, line.warnings};
  }
  if (line.verifyCommand->parsed()) {
    if (line.verifyRecord.allVersions && !line.verifyRecord.remote)
      return usageError("--all-versions needs --remote; without it no package is downloaded.", kVerify);
    return {Action::runVerify, {}, {}, {}, line.verifyRecord, {}, {}, {}};
  }
  if (line.removeCommand->parsed()) {
    if (auto refusal = contradictoryRemoval(line.removeRecord)) return usageError(*refusal, kRemove);
    return {Action::runRemove, {}, {}, {}, {}, line.removeRecord, {}, {}};
  }
  // Both news commands take the same steps, so one loop serves them. They have to be tried before
  // the plain `news` below, which is also parsed when one of them is and would answer with help.
  for (auto [command, record, info] : {std::tuple{line.newsAddCommand, &line.newsAddRecord, &kNewsAdd},
                                       std::tuple{line.newsRemoveCommand, &line.newsRemoveRecord, &kNewsRemove}}) {
    if (!command->parsed()) continue;
    if (auto missing = missingNewsValue(*record)) return usageError(*missing, *info);
    return {Action::runNews, {}, {}, {}, {}, {}, *record, line.warnings};
  }
  if (line.newsCommand->parsed()) return helpReading(*line.newsCommand, kNews);
  return helpReading(line.root, kRoot);
}

int runCommandLine(int argc, char** argv) {
  // A closed pipe on either output must fail a write through the ordinary
  // path (EPIPE), not kill the run midway with its temporary folder left.
  std::signal(SIGPIPE, SIG_IGN);
  const CommandInfo& command = namedCommand(argc, argv);
  // Describes how a failure of this run is told, chosen from the raw words so that it is ready
  // before the parse. The report is left empty until runCommand knows what output was asked for.
  CommandFailure failure{command.failureLine,
                         command.doing,
                         [&command](const std::string& message) { return usageError(message, command).text; },
                         {}};
  // The words are copied and parsed inside the guarded call, so running out of memory while the
  // line is read is reported like a failure of the work itself.
  int status = runInFailurePath(failure, [&] {
    CommandLineReading reading = readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    return runCommand(reading, failure);
  });
  waitIfInterrupted();
  // Last, because it closes standard output, and its result is the exit status even where the
  // command had succeeded.
  return finishStandardOutput(status);
}

}  // namespace feedsmith
