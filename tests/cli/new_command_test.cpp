// `feedsmith new`, run as a user would: what it prints, its exit status, and the
// exact bytes of the file it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/cli_support.h"

namespace feedsmith::testing {
namespace {

// Without --identifier, `new` writes one derived from the name and reminds the publisher to set it.
const std::string kIdentifierReminder =
    "\u26A0\uFE0F Remember to set the source's `identifier` before you publish it (--identifier): clients keep "
    "subscriptions by it, so it must not change afterwards.\n";

const char* const kDefaultDocument =
    "{\n"
    "  \"name\": \"My Korvane Source\",\n"
    "  \"identifier\": \"com.example.my-korvane-source\",\n"
    "  \"subtitle\": null,\n"
    "  \"description\": null,\n"
    "  \"website\": null,\n"
    "  \"iconURL\": null,\n"
    "  \"headerURL\": null,\n"
    "  \"tintColor\": null,\n"
    "  \"apps\": []\n"
    "}";

TEST(NewCommand, AloneWritesTheDefaultSourceInTheWorkingDirectory) {
  TestDir dir;
  RunResult run = runFeedsmith({"new"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\u2705 Created new source at " + shown(dir / "my_source.json") + "\n" + kIdentifierReminder);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile(dir / "my_source.json"), kDefaultDocument);  // no final line break
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"my_source.json"});
}

TEST(NewCommand, WritesSourceOptionsExactlyAsTyped) {
  TestDir dir;
  RunResult run = runFeedsmith(
      {"new", "--name", "Caf\xC3\xA9 Apps", "--subtitle", "", "--description", "Line one\nline \"two\"", "--website",
       "HTTPS://example.com", "--icon", "https://example.com/icon.png", "--header", "https://example.com/h%201.jpg",
       "--tint-color", "#aBc123",
       // App and version options have nothing to apply to without an .ipa.
       "--app-name", "Ignored", "--version-date", "2024-05-01", "--version-download-url", "https://example.com/a.ipa"},
      dir.path());
  EXPECT_EQ(run.status, 0);
  // No upload reminder without a package.
  EXPECT_EQ(run.out, "\u2705 Created new source at " + shown(dir / "my_source.json") + "\n" + kIdentifierReminder);
  EXPECT_EQ(readFile(dir / "my_source.json"),
            "{\n"
            "  \"name\": \"Caf\xC3\xA9 Apps\",\n"
            "  \"identifier\": \"com.example.caf-apps\",\n"
            "  \"subtitle\": \"\",\n"
            "  \"description\": \"Line one\\nline \\\"two\\\"\",\n"
            "  \"website\": \"HTTPS://example.com\",\n"
            "  \"iconURL\": \"https://example.com/icon.png\",\n"
            "  \"headerURL\": \"https://example.com/h%201.jpg\",\n"
            "  \"tintColor\": \"#aBc123\",\n"
            "  \"apps\": []\n"
            "}");
}

// An address the tool never downloads from has no use for a password: written, it would be published with
// the source, so it is left out (and said so), while the rest of the address stays as typed.
TEST(NewCommand, CredentialsInAnAddressThatIsOnlyWrittenAreLeftOut) {
  TestDir dir;
  RunResult run = runFeedsmith({"new", "--website", "https://alice:s3cret@example.com/", "--icon",
                                "https://bob@example.com/icon.png", "--header", "https://example.com/h.png"},
                               dir.path());
  EXPECT_EQ(run.status, 0);
  const std::string written = readFile(dir / "my_source.json");
  EXPECT_NE(written.find("\"website\": \"https://example.com/\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"iconURL\": \"https://example.com/icon.png\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"headerURL\": \"https://example.com/h.png\""), std::string::npos) << written;
  EXPECT_EQ(written.find("alice"), std::string::npos);
  EXPECT_EQ(written.find("bob"), std::string::npos);
  EXPECT_EQ((run.out + run.err).find("s3cret"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\u26A0\uFE0F --website 'https://alice:****@example.com/': nothing is downloaded from this "
                         "address, so its credentials are left out; the source carries https://example.com/."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("--icon 'https://bob@example.com/icon.png'"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("--header"), std::string::npos) << run.err;
}

TEST(NewCommand, EverySpellingOfAValueIsTakenAsTyped) {
  const struct {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{"--name", ""}, ""},  // an empty text is a given name
      {{"--name="}, ""},
      {{"--name=Team Apps"}, "Team Apps"},
      {{"--name=--dashes--"}, "--dashes--"},  // after '=' anything is the value
      {{"--name", "-"}, "-"},
      {{"--name", "-5"}, "-5"},
      {{"--name", "update"}, "update"},  // a command's name is still a value here
      {{"--name", "a=b"}, "a=b"},
      {{"--name", "First", "--name", "Second"}, "Second"},
  };
  // An ASSERT that fails leaves the whole test function, so the rows after it do not run; the
  // trace tells which row stopped it.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"new"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.name);
    TestDir dir;
    RunResult run = runFeedsmith(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string document = readFile(dir / "my_source.json");
    // The text before the first comma and line break is the opening brace and the name member, so
    // the other members play no part. For "a=b" that is {, a line break and "name": "a=b" after
    // two spaces. The name is pasted in without escaping, so a row whose name holds a quote, a
    // backslash or a control character would need its own expected text.
    EXPECT_EQ(document.substr(0, document.find(",\n")), "{\n  \"name\": \"" + c.name + "\"");
  }
}

TEST(NewCommand, OutputOptionChoosesTheFile) {
  const struct {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"-o", "out.json"}, "out.json"},
      {{"-oout.json"}, "out.json"},
      {{"-o", "./sub/../out.json"}, "out.json"},
      {{"-o", "-"}, "-"},
      {{
           "--",
       },
       "my_source.json"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"new"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.file);
    TestDir dir;
    std::filesystem::create_directory(dir / "sub");
    RunResult run = runFeedsmith(args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\u2705 Created new source at " + shown(dir / c.file) + "\n" + kIdentifierReminder);
    EXPECT_EQ(parsedFile(dir / c.file), nlohmann::ordered_json::parse(kDefaultDocument));
  }
}

// One mistyped command must not empty a catalogue: a file with anything in it is replaced only with --force.
TEST(NewCommand, ReplacesAFileThatHoldsSomethingOnlyWithForce) {
  const std::string listed = R"({"name": "Acme Apps", "apps": [{"name": "A"}, {"name": "B"}, {"name": "C"}]})";
  const struct {
    const char* label;
    std::string existing;
    std::vector<std::string> extra;
    bool replaced;
  } cases[] = {
      {"a listed source is refused", listed, {}, false},
      {"even bytes that are not JSON are refused", "old bytes that are not JSON", {}, false},
      {"--force replaces a source", listed, {"--force"}, true},
      {"--force replaces other bytes", "old bytes that are not JSON", {"--force"}, true},
      {"an empty file is replaced", "", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDir dir;
    writeFile(dir / "out.json", c.existing);
    std::vector<std::string> args = {"new", "-o", "out.json", "--name", "Acme Apps"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult run = runFeedsmith(args, dir.path());
    if (c.replaced) {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(run.out, "\u2705 Created new source at " + shown(dir / "out.json") + "\n" + kIdentifierReminder);
      EXPECT_EQ(parsedFile(dir / "out.json")["name"], "Acme Apps");
      EXPECT_EQ(parsedFile(dir / "out.json")["apps"], nlohmann::ordered_json::array());
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "\u274C Unable to generate source.\nThere is already a file at \"" +
                             (dir / "out.json").string() +
                             "\"; use \"feedsmith update\" to edit that source, or --force to replace it.\n");
      EXPECT_EQ(readFile(dir / "out.json"), c.existing);
      EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.json"});
    }
  }
}

TEST(NewCommand, PathsInTheSuccessLineArePercentEncoded) {
  TestDir dir;
  std::filesystem::create_directory(dir / "My Sources");
  RunResult run = runFeedsmith({"new", "-o",
                                "My Sources/100% r\xC3\xA9"
                                "el.json"},
                               dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\u2705 Created new source at " + dir.path().string() + "/My%20Sources/100%25%20r%C3%A9el.json\n" +
                         kIdentifierReminder);
}

TEST(NewCommand, AMissingDirectoryFailsWithTwoLinesAndCreatesNothing) {
  TestDir dir;
  RunResult run = runFeedsmith({"new", "-o", "missing/out.json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // Failures go to standard output, as successes do. The path is absolute even though a relative
  // one was typed, and it is quoted as plain text rather than percent-encoded.
  EXPECT_EQ(run.out, "\u274C Unable to generate source.\nCould not write \"" + (dir / "missing/out.json").string() +
                         "\": No such file or directory.\n");
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

TEST(NewCommand, ADirectoryAtTheOutputPathFails) {
  TestDir dir;
  std::filesystem::create_directory(dir / "taken");
  RunResult run = runFeedsmith({"new", "-o", "taken"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(firstLine(run.out), "\u274C Unable to generate source.");
  // The directory is still there and still empty: it was not replaced by a file, and nothing was
  // put inside it.
  EXPECT_EQ(entriesOf(dir / "taken"), std::vector<std::string>{});
}

TEST(NewCommand, AnIpaThatCannotBeImportedFailsBeforeAnythingIsWritten) {
  TestDir dir;
  RunResult run = runFeedsmith({"new", "--ipa", "Missing.ipa"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(firstLine(run.out), "\u274C Unable to generate source.");
  // Exactly two lines: the failure and the error's message.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  // The default my_source.json must be absent too, so a failed import does not leave a source
  // without its app.
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

}  // namespace
}  // namespace feedsmith::testing

namespace feedsmith::testing {
namespace {

// Writer and checker agree: what `new` writes with a warning, verify warns about with the same check, and
// nothing it accepts is an error to verify.
TEST(NewCommand, ValuesWrittenWithAWarningAreWarningsToVerify) {
  const struct {
    std::vector<std::string> args;
    std::string code;
  } cases[] = {
      {{"--tint-color", "#abc"}, "short-tint-color"},
      {{"--tint-color", "FF5B3CC4"}, "short-tint-color"},
      {{"--website", "http://acme.example"}, "plain-http"},
      {{"--icon", "http://acme.example/icon.png"}, "plain-http"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TestDir dir;
    std::vector<std::string> args = {"new", "-o", "s.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult written = runFeedsmith(args, dir.path());
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err.rfind("\u26A0\uFE0F " + c.args[0] + " '" + c.args[1] + "': ", 0), 0u) << written.err;
    RunResult checked = runFeedsmith({"verify", "s.json", "--format", "json"}, dir.path());
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("\"code\": \"" + c.code + "\""), std::string::npos) << checked.out;
  }
}

}  // namespace
}  // namespace feedsmith::testing
