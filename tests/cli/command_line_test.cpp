// The command line as a user meets it: help on standard output with status 0,
// usage errors on standard error with status 64, and in neither case a file
// read or written.
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "cli/cli_support.h"

namespace feedsmith::testing {
namespace {

// Builds the label that SCOPED_TRACE prints with a failed check, with each argument in single
// quotes and a space between them. The quotes keep an empty argument visible: {"new", ""} becomes
// 'new' ''. Quotes inside an argument are not escaped, so the text is for reading and not for
// pasting into a shell. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    // Every argument adds at least its two quotes, so `out` is empty only before the first one,
    // even when that first argument is itself empty.
    if (!out.empty()) out.push_back(' ');
    out.append(1, '\'').append(a).append(1, '\'');
  }
  return out;
}

// The pages are compared with each other rather than with a stored text, so a change of wording
// inside a page needs no change here as long as every way of asking shows it. Only the first line
// of each page is fixed.
TEST(Help, EveryWayOfAskingPrintsTheSamePageWithStatusZero) {
  const struct {
    // Each inner list is one whole command line. The empty list in the first row runs feedsmith
    // with no arguments at all, which must print the root page and count as success. The rows for
    // `new` and `verify` also ask for help after another option and its value.
    std::vector<std::vector<std::string>> ways;
    std::string abstract;
  } pages[] = {
      {{{}, {"-h"}, {"--help"}, {"help"}}, "Generate and update Korvane sources from .ipa files."},
      {{{"help", "new"}, {"new", "-h"}, {"new", "--help"}, {"new", "--name", "x", "--help"}},
       "Create a new Korvane source, optionally from a provided .ipa file."},
      // Help wins over the missing source argument.
      {{{"help", "update"}, {"update", "-h"}, {"update", "--help"}}, "Update an existing Korvane source."},
      {{{"help", "verify"}, {"verify", "-h"}, {"verify", "--help"}, {"verify", "--format", "json", "-h"}},
       "Check a Korvane source for problems, optionally against .ipa files."},
  };
  for (const auto& page : pages) {
    std::string first;
    for (const auto& args : page.ways) {
      SCOPED_TRACE(joined(args));
      // A fresh folder for each run, so the check for emptiness below speaks of this command line
      // alone and not of what an earlier one left behind.
      TestDir dir;
      RunResult run = runFeedsmith(args, dir.path());
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(firstLine(run.out), page.abstract);
      // The first way that prints something becomes the reference for the rest of its row, and
      // comparing it with itself on the next line is harmless. A way that prints nothing has
      // already failed the check of the first line.
      if (first.empty()) first = run.out;
      EXPECT_EQ(run.out, first);
      EXPECT_TRUE(entriesOf(dir.path()).empty());
    }
  }
}

// Only the relative order of these three commands is checked, so another command may be listed
// between them without breaking the test.
TEST(Help, RootListsTheCommandsInOrder) {
  TestDir dir;
  // Squeezing turns the line breaks, indentation and column padding of the page into single
  // spaces, so a command's name and its text can be searched as one string wherever the page
  // wraps.
  std::string page = squeezed(runFeedsmith({}, dir.path()).out);
  // The leading space makes the match start at a whole word. The rest is the name, one space and
  // the same sentence that opens the command's own help page.
  std::size_t newAt = page.find(" new Create a new Korvane source, optionally from a provided .ipa file.");
  std::size_t updateAt = page.find(" update Update an existing Korvane source.");
  std::size_t verifyAt = page.find(" verify Check a Korvane source for problems, optionally against .ipa files.");
  // These must be ASSERT and not EXPECT: npos is the largest std::size_t, so if `update` were
  // missing, the check that `new` comes before it would still pass.
  ASSERT_NE(newAt, std::string::npos) << page;
  ASSERT_NE(updateAt, std::string::npos) << page;
  ASSERT_NE(verifyAt, std::string::npos) << page;
  EXPECT_LT(newAt, updateAt);
  EXPECT_LT(updateAt, verifyAt);
  EXPECT_NE(page.find("-h, --help"), std::string::npos);
  EXPECT_NE(page.find(" --version Show the version."), std::string::npos) << page;
}

TEST(Version, PrintsTheProjectVersionWithStatusZero) {
  TestDir dir;
  RunResult run = runFeedsmith({"--version"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The whole output is compared, line break included, so scripts can rely on one line made of the
  // program's name, a space and the version.
  EXPECT_EQ(run.out, "feedsmith " + std::string(settings::kVersion) + "\n");
  // This looks at the build setting itself, since the check above would pass with any text there.
  // regex_match has to cover the whole string, so 1.2 or 1.2.3-rc1 would be refused.
  EXPECT_TRUE(std::regex_match(settings::kVersion, std::regex(R"(\d+\.\d+\.\d+)"))) << settings::kVersion;
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

// Each command's options with their placeholders and help texts, in declaration order.
TEST(Help, CommandsListEveryOptionInDeclarationOrder) {
  // The options that `new` and `update` have in common, written as they read after squeezing:
  // name, placeholder and help text with single spaces between. The order of the entries is part
  // of the test, so a new option must be put here at the place where the page shows it. The FAQ
  // address is joined from the build setting, so it follows that setting.
  const std::vector<std::string> shared = {
      "--name <name> The name of the source.",
      "--subtitle <subtitle> A short tagline for your source.",
      "--description <description> A marketing description of your source.",
      "--website <website> A website with more information about your source.",
      "--icon <icon> A URL pointing to your source's icon.",
      "--header <header> A URL pointing to your source's header image.",
      "--tint-color <tint-color> A hexadecimal string representing your source's preferred tint color.",
      "--app-name <app-name> The name of the app.",
      "--app-developer <app-developer> The name of the app's developer.",
      "--app-description <app-description> A marketing description about your app.",
      "--app-subtitle <app-subtitle> A short tagline for your app.",
      "--app-icon <app-icon> A URL pointing to your app's icon.",
      "--app-tint-color <app-tint-color> A hexadecimal string representing your app's tint color.",
      "--app-category <app-category> The Korvane category that best represents your app. See the FAQ for "
      "supported values: " +
          std::string(settings::kFaqBase) + "/distribute-your-apps/make-a-source",
      "--app-screenshots <app-screenshots> ... Screenshots representing your app's UI.",
      "--version-date <version-date> The release date for this app version.",
      "--version-description <version-description> A description of what's changed in this app version.",
      "--version-description-file <version-description-file> A UTF-8 file with what's changed in this app "
      "version; - reads standard input.",
      "--version-download-url <version-download-url> The URL where the provided .ipa will be hosted.",
      "--download-url-base <download-url-base> The URL the .ipa files will be hosted under: each one's download "
      "URL is this URL, a slash and its file name.",
  };
  // Both commands list this as the last of their own entries, just ahead of the shared ones. Its
  // placeholder is <seconds>, unlike the other options here, which repeat their own name.
  const std::string lockTimeout =
      "--lock-timeout <seconds> How long to wait for another run that holds the source file, in seconds; without "
      "it, as long as that run takes.";
  const struct {
    std::string command;
    // What the page lists before the shared options, in page order. For `update` that begins with
    // the positional argument, which is searched for in the same way as an option.
    std::vector<std::string> own;
  } commands[] = {
      {"new",
       {"-o <o> The output destination.",
        "--ipa <ipa> An .ipa to add to the source during creation; repeat it, or give a folder for every .ipa in "
        "it.",
        lockTimeout}},
      {"update",
       {"<source-url> The source JSON to update.",
        "--ipa <ipa> The .ipa to add; repeat it, or give a folder for every .ipa in it.",
        "--bundle-id <bundle-id> The bundle identifier of the listed app that the app options edit when no .ipa "
        "is given; with an .ipa, it must be the package's.",
        "--version <version> With --bundle-id and no .ipa: the listed version of that app that the version "
        "options edit.",
        "--build <build> With --version: the build of that version, where several builds of it are listed.",
        "--keep-versions <keep-versions> Keep only this many of the newest versions of each app that the run "
        "imports or edits.",
        lockTimeout}},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.command);
    TestDir dir;
    std::string page = squeezed(runFeedsmith({"help", command.command}, dir.path()).out);
    std::vector<std::string> expected = command.own;
    // Own entries first and shared ones after them, which makes one sequence that the page has to
    // follow from start to end.
    expected.insert(expected.end(), shared.begin(), shared.end());
    // Where the last match ended. Searching on from here, rather than from the start, is what
    // turns a check for presence into a check of order.
    std::size_t at = 0;
    for (const std::string& entry : expected) {
      // The spaces on both sides keep an entry from matching inside a longer word. The last entry
      // can match too, because squeezing keeps the page's final line break as a space.
      std::size_t found = page.find(" " + entry + " ", at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << entry << "\n" << page;
      // This stops on the last character of the entry, not after the space behind it, because that
      // space is also the leading space of the next entry. With a match at 10 and an entry of 5
      // characters, the entry fills 11 to 15, the space is at 16 and the next search starts at 15.
      // After a miss the position stays, so one missing entry does not make the following ones
      // fail.
      if (found != std::string::npos) at = found + entry.size();
    }
    // `-o` is the only short option, and only `new` has it.
    EXPECT_EQ(page.find("-o <o>") != std::string::npos, command.command == "new");
  }
}

// Every case runs in an empty folder. The s.json that many of them name is never created, so the
// expected error has to come from the command line alone, before a missing file could be reported.
TEST(UsageErrors, GoToStandardErrorWithStatus64AndTouchNothing) {
  const std::string tint = "Tint color must be a valid RGB hexadecimal value.";
  // Clients cannot resolve a relative address: every address option needs an absolute http or https one.
  auto url = [](const std::string& flag) {
    // The option's name is part of the reason, so it shows up twice in the full message: once with
    // its placeholder and once here. For --icon the reason starts with "--icon needs an absolute
    // http or https address".
    return flag + " needs an absolute http or https address, such as https://acme.example";
  };
  const std::string shot = url("--app-screenshots");
  // The cases below mark out the accepted form: digits are needed on both sides of a decimal
  // point, so "1." and ".5" are refused, as are an exponent like 1e3 and a sign. The limit holds
  // for fractions too, so 10000000.5 is already too much.
  const std::string seconds = "It must be a number of seconds, such as 30 or 2.5, of at most 10000000.";
  // The same message answers a wrong layout (01/05/2024), a day that does not exist (2024-02-30)
  // and an offset out of range (+24:00).
  const std::string date = "Date must be provided in valid ISO 8601 format (yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ).";
  const struct {
    // A leading dash does not settle whether a word is a value. After --name, the word --subtitle
    // means the value is missing, and -h after -o is not a request for help, yet -2 after
    // --keep-versions is taken as the value and refused as a number. Writing --icon= gives an
    // empty value, which is refused as invalid rather than missing.
    std::vector<std::string> args;
    // The text after "Error: " on the first line. A near miss gets a suggestion, whether letters
    // are swapped (--verison-date) or only the case differs (--Bundle-Id), while --output gets
    // none. When several options lack what they need, the message names them in an order of its
    // own: --version-description comes first although --version-download-url was typed first.
    std::string error;
  } cases[] = {
      // Only the root answers --version.
      {{"new", "--version"}, "Unknown option '--version'"},
      {{"new", "--bundle-id", "com.example.notes"}, "Unknown option '--bundle-id'"},
      {{"update", "s.json", "--bundle-id"}, "Missing value for '--bundle-id <bundle-id>'"},
      // Editing a listed app without its package has no version to give these to.
      {{"update", "s.json", "--bundle-id", "com.example.notes", "--version-date", "2024-05-01"},
       "--version-date needs --ipa or --version; --bundle-id alone edits only the app."},
      {{"update", "s.json", "--version-download-url", "https://acme.example/u.ipa", "--app-name", "N",
        "--version-description", "d", "--bundle-id", "com.example.notes"},
       "--version-description, --version-download-url need --ipa or --version; --bundle-id alone edits only the "
       "app."},
      // Picking a listed version, and what can only be given once.
      {{"update", "s.json", "--version", "1.0", "--version-date", "2024-05-01"}, "--version needs --bundle-id."},
      {{"update", "s.json", "--bundle-id", "a", "--build", "3", "--version-date", "2024-05-01"},
       "--build needs --version."},
      {{"update", "s.json", "--bundle-id", "a", "--version", "1.0", "--ipa", "A.ipa", "--version-date", "2024-05-01"},
       "--version picks a listed version to edit without its package; it cannot be given with --ipa."},
      {{"update", "s.json", "--bundle-id", "a", "--version", "1.0"},
       "--version needs what to change in that version: --version-download-url, --version-date, "
       "--version-description or --version-description-file."},
      {{"update", "s.json", "--bundle-id", "a", "--version", "1.0", "--download-url-base", "https://h/"},
       "--download-url-base needs --ipa; a listed version takes --version-download-url."},
      {{"new", "--version-download-url", "https://h/a.ipa", "--download-url-base", "https://h/"},
       "--version-download-url and --download-url-base cannot be given together."},
      {{"update", "s.json", "--version-description", "d", "--version-description-file", "-"},
       "--version-description and --version-description-file cannot be given together."},
      {{"new", "--download-url-base", "/srv/ipa"},
       "The value '/srv/ipa' is invalid for '--download-url-base <download-url-base>': --download-url-base needs "
       "an absolute http or https address, such as https://acme.example"},
      {{"update", "s.json", "--keep-versions", "0"},
       "The value '0' is invalid for '--keep-versions <keep-versions>': It must be a whole number from 1."},
      {{"update", "s.json", "--keep-versions", "-2"},
       "The value '-2' is invalid for '--keep-versions <keep-versions>': It must be a whole number from 1."},
      {{"update", "s.json", "--keep-versions", "two"},
       "The value 'two' is invalid for '--keep-versions <keep-versions>': It must be a whole number from 1."},
      {{"remove", "s.json"}, "Missing expected option '--bundle-id <bundle-id>'"},
      {{"remove", "--bundle-id", "a"}, "Missing expected argument '<source>'"},
      {{"remove", "s.json", "--bundle-id", "a", "--build", "3"}, "--build needs --version."},
      {{"remove", "s.json", "--bundle-id", "a", "--name", "x"}, "Unknown option '--name'"},
      {{"frobnicate"}, "Unknown command 'frobnicate'"},
      {{"help", "frobnicate"}, "Unknown command 'frobnicate'"},
      {{"new", "extra"}, "Unexpected argument 'extra'"},
      {{"new", "--name"}, "Missing value for '--name <name>'"},
      {{"new", "--name", "--subtitle", "x"}, "Missing value for '--name <name>'"},
      {{"new", "-o", "-h"}, "Missing value for '-o <o>'"},
      {{"new", "--app-screenshots", "--app-name", "X"}, "Missing value for '--app-screenshots <app-screenshots>'"},
      {{"update"}, "Missing expected argument '<source-url>'"},
      {{"update", "--name", "x"}, "Missing expected argument '<source-url>'"},
      // Screenshot values run up to the next option, so the path is taken as a screenshot.
      {{"update", "--app-screenshots", "https://x/a.png", "s.json"},
       "The value 's.json' is invalid for '--app-screenshots <app-screenshots>': " + shot},
      {{"update", "s.json", "--app-screenshots", "https://x/1.png", "update"},
       "The value 'update' is invalid for '--app-screenshots <app-screenshots>': " + shot},
      {{"new", "--app-screenshots", "../shots/1.png"},
       "The value '../shots/1.png' is invalid for '--app-screenshots <app-screenshots>': " + shot},
      {{"new", "--app-screenshots", "ftp://x/1.png"},
       "The value 'ftp://x/1.png' is invalid for '--app-screenshots <app-screenshots>': " + shot},
      {{"update", "a.json", "b.json"}, "Unexpected argument 'b.json'"},
      {{"update", "-x.json"}, "Unknown option '-x.json'"},
      {{"new", "--o", "out.json"}, "Unknown option '--o'; did you mean '-o'?"},
      {{"new", "--verison-date", "2024-05-01"}, "Unknown option '--verison-date'; did you mean '--version-date'?"},
      {{"update", "s.json", "--Bundle-Id=com.a"}, "Unknown option '--Bundle-Id'; did you mean '--bundle-id'?"},
      {{"verify", "s.json", "--remot"}, "Unknown option '--remot'; did you mean '--remote'?"},
      {{"--verison"}, "Unknown option '--verison'; did you mean '--version'?"},
      {{"updte", "s.json"}, "Unknown command 'updte'; did you mean 'update'?"},
      {{"help", "vrify"}, "Unknown command 'vrify'; did you mean 'verify'?"},
      {{"new", "source.json"},
       "Unexpected argument 'source.json': new takes its output file with -o, as in 'feedsmith new -o source.json'"},
      {{"new", "--name", "x", "Out.JSON"},
       "Unexpected argument 'Out.JSON': new takes its output file with -o, as in 'feedsmith new -o Out.JSON'"},
      {{"new", "--output=out.json"}, "Unknown option '--output'"},
      {{"update", "s.json", "-o", "out.json"}, "Unknown option '-o'"},
      {{"new", "--tint-color", "GGGGGG"}, "The value 'GGGGGG' is invalid for '--tint-color <tint-color>': " + tint},
      {{"update", "s.json", "--app-tint-color", "FF00"},
       "The value 'FF00' is invalid for '--app-tint-color <app-tint-color>': " + tint},
      {{"new", "--website", "a b"}, "The value 'a b' is invalid for '--website <website>': " + url("--website")},
      {{"new", "--website", "acme.example"},
       "The value 'acme.example' is invalid for '--website <website>': " + url("--website")},
      {{"new", "--header", "//cdn.example/h.png"},
       "The value '//cdn.example/h.png' is invalid for '--header <header>': " + url("--header")},
      {{"new", "--app-icon", "mailto:a@acme.example"},
       "The value 'mailto:a@acme.example' is invalid for '--app-icon <app-icon>': " + url("--app-icon")},
      {{"new", "--icon="}, "The value '' is invalid for '--icon <icon>': " + url("--icon")},
      {{"new", "--app-screenshots", "https://x/1.png", "", "--name", "x"},
       "The value '' is invalid for '--app-screenshots <app-screenshots>': " + shot},
      {{"new", "--version-download-url", "http://[x"},
       "The value 'http://[x' is invalid for '--version-download-url <version-download-url>': " +
           url("--version-download-url")},
      {{"new", "--version-download-url", "ipa/CalSmoke.ipa"},
       "The value 'ipa/CalSmoke.ipa' is invalid for '--version-download-url <version-download-url>': " +
           url("--version-download-url")},
      {{"new", "--ipa", "https:///CalSmoke.ipa"},
       "The value 'https:///CalSmoke.ipa' is invalid for '--ipa <ipa>': " + url("--ipa")},
      {{"new", "--tint-color", "'#ff0000'"},
       "The value ''#ff0000'' is invalid for '--tint-color <tint-color>': " + tint},
      {{"new", "--tint-color", "12345G"}, "The value '12345G' is invalid for '--tint-color <tint-color>': " + tint},
      {{"new", "--tint-color", " 00ff00"}, "The value ' 00ff00' is invalid for '--tint-color <tint-color>': " + tint},
      {{"new", "--app-name", ""},
       "The value '' is invalid for '--app-name <app-name>': --app-name cannot be empty; "
       "clients show nothing or refuse the entry."},
      {{"verify", "s.json", "--all-versions"}, "--all-versions needs --remote; without it no package is downloaded."},
      {{"new", "--version-date", "01/05/2024"},
       "The value '01/05/2024' is invalid for '--version-date <version-date>': " + date},
      {{"new", "--version-date", "2024-02-30"},
       "The value '2024-02-30' is invalid for '--version-date <version-date>': " + date},
      {{"new", "--version-date", "2024-05-01T13:45:10+24:00"},
       "The value '2024-05-01T13:45:10+24:00' is invalid for '--version-date <version-date>': " + date},
      {{"verify", "s.json", "--lock-timeout", "5"}, "Unknown option '--lock-timeout'"},
      {{"new", "--lock-timeout", "soon"}, "The value 'soon' is invalid for '--lock-timeout <seconds>': " + seconds},
      {{"update", "s.json", "--lock-timeout", "-1"},
       "The value '-1' is invalid for '--lock-timeout <seconds>': " + seconds},
      {{"update", "s.json", "--lock-timeout="}, "The value '' is invalid for '--lock-timeout <seconds>': " + seconds},
      {{"new", "--lock-timeout", "1."}, "The value '1.' is invalid for '--lock-timeout <seconds>': " + seconds},
      {{"new", "--lock-timeout", ".5"}, "The value '.5' is invalid for '--lock-timeout <seconds>': " + seconds},
      {{"new", "--lock-timeout", "1e3"}, "The value '1e3' is invalid for '--lock-timeout <seconds>': " + seconds},
      {{"new", "--lock-timeout", "10000000.5"},
       "The value '10000000.5' is invalid for '--lock-timeout <seconds>': " + seconds},
      {{"new", "--lock-timeout", "99999999999999999999"},
       "The value '99999999999999999999' is invalid for '--lock-timeout <seconds>': " + seconds},
      // The first refused value on the line is the one reported.
      {{"new", "--website", "a b", "--tint-color", "GG"},
       "The value 'a b' is invalid for '--website <website>': " + url("--website")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    TestDir dir;
    RunResult run = runFeedsmith(c.args, dir.path());
    // 64 is the conventional exit status for a command used wrongly (EX_USAGE in sysexits.h),
    // which lets a script tell a mistyped call from a run that failed at its work.
    EXPECT_EQ(run.status, 64);
    // Nothing may go to standard output, so a caller that pipes or saves it does not take an error
    // for a result.
    EXPECT_EQ(run.out, "");
    // Exact comparison of the first line only, so the usage text that follows can change without
    // touching the table.
    EXPECT_EQ(firstLine(run.err), "Error: " + c.error);
    // The leading line break requires the usage to start a line of its own below the error.
    EXPECT_NE(run.err.find("\nUsage: feedsmith"), std::string::npos) << run.err;
    // Covers any file at all, so an output file, a lock or a temporary file left by a refused run
    // would fail here.
    EXPECT_TRUE(entriesOf(dir.path()).empty());
  }
}

// Here the source file does exist, and a valid --name comes before the refused --header. A run
// that applied options one by one as it read them would already have renamed the source, which the
// comparison of the text would show.
TEST(UsageErrors, ARefusedValueLeavesTheSourceFileUnread) {
  TestDir dir;
  // Written compactly and without a final line break, so even a rewrite that kept the same data
  // but laid it out differently would be noticed.
  const std::string text = "{\"name\":\"Mine\",\"apps\":[]}";
  writeFile(dir / "s.json", text);
  RunResult run = runFeedsmith({"update", "s.json", "--name", "New", "--header", "not a url"}, dir.path());
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(readFile(dir / "s.json"), text);
  // The list must hold the source file and nothing else, which also rules out a lock or temporary
  // file left beside it.
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"s.json"});
}

}  // namespace
}  // namespace feedsmith::testing
