// `feedsmith verify` as a user runs it: findings and the summary on standard
// output, or one JSON document; exit status 0 without errors, 1 with errors
// or an unreadable source, 64 for usage errors; the source never written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "fixtures/example_app.h"

namespace feedsmith::testing {
namespace {

using nlohmann::json;

// A source with nothing to find.
const char* const kClean = R"({
  "name": "Acme Apps",
  "identifier": "com.acme.apps",
  "apps": [{
    "name": "Notes", "bundleIdentifier": "com.example.notes", "developerName": "Acme",
    "localizedDescription": "Notes that sync.", "iconURL": "https://acme.example/notes.png",
    "screenshots": [],
    "versions": [{"version": "1.3", "date": "2024-05-01", "downloadURL": "https://acme.example/Notes.ipa",
                  "size": 1024, "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}],
    "appPermissions": {"entitlements": [], "privacy": {}}
  }]
})";

// Parses a fresh document on each call, so a test can edit its copy without touching the next one.
// A syntax slip in the literal would make parse throw.
json cleanSource() { return json::parse(kClean); }

// Splits on line feeds, and a final one adds no empty entry: "a\nb\n" gives {"a", "b"}, while
// "a\n\nb" keeps the empty middle line. Empty text gives an empty vector, so callers check the
// size before using back() or an index.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Without a further line feed, end is npos and end - start is larger than what remains; substr
    // then cuts the count down to the rest of the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(VerifyCommand, SummaryAndStatusFollowTheFindings) {
  const struct {
    const char* name;
    std::function<void(json&)> change;
    int status;
    std::string summary;  // before " in source at <path>"
  } cases[] = {
      {"clean", [](json&) {}, 0, "\u2705 No problems found"},
      {"one warning", [](json& d) { d["apps"][0]["versions"][0].erase("sha256"); }, 0, "\u26A0\uFE0F Found 1 warning"},
      {"two warnings",
       [](json& d) {
         d["apps"][0]["versions"][0].erase("sha256");
         d["apps"][0]["developerName"] = "Unknown Developer";
       },
       0, "\u26A0\uFE0F Found 2 warnings"},
      {"one error", [](json& d) { d["tintColor"] = "GGGGGG"; }, 1, "\u274C Found 1 error"},
      {"two errors and a warning",
       [](json& d) {
         d["tintColor"] = "GGGGGG";
         d["apps"][0]["versions"][0]["size"] = -1;
         d["apps"][0]["versions"][0].erase("sha256");
       },
       1, "\u274C Found 2 errors and 1 warning"},
      {"an error and two warnings",
       [](json& d) {
         d["tintColor"] = "GGGGGG";
         d["apps"][0]["versions"][0].erase("sha256");
         d["apps"][0]["developerName"] = "Unknown Developer";
       },
       1, "\u274C Found 1 error and 2 warnings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    json source = cleanSource();
    c.change(source);
    const std::string text = source.dump(2);
    writeFile(dir / "my source.json", text);
    RunResult run = runFeedsmith({"verify", "my source.json"}, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> out = lines(run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), c.summary + " in source at " + shown(dir.path()) + "/my%20source.json");
    // Each check a heading line and one line per finding (five at most here), then the summary.
    json findings = json::parse(runFeedsmith({"verify", "my source.json", "--format", "json"}, dir.path()).out);
    std::set<std::string> checks;
    for (const json& f : findings) checks.insert(f["code"].get<std::string>());
    EXPECT_EQ(out.size(), checks.size() + findings.size() + 1);
    // Nothing written or created.
    EXPECT_EQ(readFile(dir / "my source.json"), text);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"my source.json"});
  }
}

TEST(VerifyCommand, AFindingLineSaysWhereWhatAndWhatWasExpected) {
  TestDir dir;
  json source = cleanSource();
  source["apps"][0]["tintColor"] = "GGGGGG";
  source["apps"][0]["versions"][0].erase("sha256");
  writeFile(dir / "source.json", source.dump());
  RunResult run = runFeedsmith({"verify", (dir / "source.json").string()}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "invalid-tint-color: 1 error\n"
            "  error at /apps/0/tintColor (com.example.notes): Tint color must be a valid RGB hexadecimal value. "
            "Expected \"6 hexadecimal digits\", found \"GGGGGG\".\n"
            "no-digest: 1 warning\n"
            "  warning at /apps/0/versions/0/sha256 (com.example.notes): The version has no SHA-256 digest, so "
            "clients cannot check the download. Expected \"64 lower-case hexadecimal digits\".\n"
            "\u274C Found 1 error and 1 warning in source at " +
                shown(dir / "source.json") + "\n");
}

// Puts control characters in two places that reach the output by different routes: a value, quoted
// as what was found, and a member name, shown as part of the pointer.
TEST(VerifyCommand, ControlCharactersFromTheSourceReachTheTerminalEscaped) {
  TestDir dir;
  json source = cleanSource();
  source["tintColor"] = "\x1B]0;owned\x07";
  // The name carries the escape sequence here. The finding about this entry has to print its
  // pointer, and with it the name.
  source["apps"][0]["appPermissions"]["privacy"]["\x1B[2J"] = 1;
  writeFile(dir / "source.json", source.dump());
  RunResult run = runFeedsmith({"verify", "source.json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\\u001b]0;owned\\u0007"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/apps/0/appPermissions/privacy/\\x1B[2J"), std::string::npos) << run.out;
}

TEST(VerifyCommand, JsonOutputIsOneDocumentOfFindings) {
  TestDir dir;
  json source = cleanSource();
  source["apps"][0]["versions"][0]["date"] = "yesterday";
  source["apps"][0]["versions"][0].erase("sha256");
  source["website"] = "a b";
  writeFile(dir / "source.json", source.dump());
  RunResult run = runFeedsmith({"verify", "source.json", "--format", "json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  json findings = json::parse(run.out);
  ASSERT_TRUE(findings.is_array());
  EXPECT_EQ(findings, json::parse(R"([
    {"severity": "error", "code": "invalid-address", "pointer": "/website", "bundleIdentifier": null,
     "message": "The address is not an absolute http or https address, such as https://acme.example; clients cannot resolve it.",
     "expected": "an absolute http or https address", "found": "a b"},
    {"severity": "error", "code": "invalid-date", "pointer": "/apps/0/versions/0/date", "bundleIdentifier": "com.example.notes",
     "message": "Date must be provided in valid ISO 8601 format (yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ).",
     "expected": "yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ", "found": "yesterday"},
    {"severity": "warning", "code": "no-digest", "pointer": "/apps/0/versions/0/sha256", "bundleIdentifier": "com.example.notes",
     "message": "The version has no SHA-256 digest, so clients cannot check the download.",
     "expected": "64 lower-case hexadecimal digits", "found": null}
  ])"));

  writeFile(dir / "source.json", kClean);
  run = runFeedsmith({"verify", "source.json", "--format=json"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[]\n");
}

// A password a publisher left in an address is shown masked, as in every other message.
TEST(VerifyCommand, FindingsQuoteAddressesWithTheirPasswordMasked) {
  TestDir dir;
  json source = cleanSource();
  source["website"] = "ftp://alice:s3cret@acme.example";
  source["apps"][0]["downloadURL"] = "https://alice:s3cret@acme.example/Old.ipa";
  source["apps"][0]["screenshots"] = json::array({{{"imageURL", "http://alice:s3cret@acme.example/1.png"}}});
  source["apps"][0]["versions"][0]["downloadURL"] = "http://alice:s3cret@acme.example/Notes.ipa";
  writeFile(dir / "source.json", source.dump());
  const struct {
    const char *pointer, *code, *found;
  } cases[] = {
      {"/website", "invalid-address", "ftp://alice:****@acme.example"},
      {"/apps/0/downloadURL", "release-disagrees", "\"https://alice:****@acme.example/Old.ipa\""},
      {"/apps/0/screenshots/0/imageURL", "plain-http", "http://alice:****@acme.example/1.png"},
      {"/apps/0/versions/0/downloadURL", "plain-http", "http://alice:****@acme.example/Notes.ipa"},
  };
  RunResult text = runFeedsmith({"verify", "source.json"}, dir.path());
  RunResult report = runFeedsmith({"verify", "source.json", "--format", "json"}, dir.path());
  EXPECT_EQ(text.out.find("s3cret"), std::string::npos) << text.out;
  EXPECT_EQ(report.out.find("s3cret"), std::string::npos) << report.out;
  const json findings = json::parse(report.out);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    EXPECT_NE(text.out.find(std::string("at ") + c.pointer), std::string::npos) << text.out;
    bool seen = false;
    for (const json& f : findings)
      if (f["pointer"] == c.pointer && f["code"] == c.code) {
        seen = true;
        EXPECT_EQ(f["found"], c.found);
      }
    EXPECT_TRUE(seen) << report.out;
  }
  // The release's own address, which the app's differs from, is masked too.
  for (const json& f : findings) {
    if (f["code"] == "release-disagrees") {
      EXPECT_EQ(f["expected"], "\"http://alice:****@acme.example/Notes.ipa\"");
    }
  }
}

TEST(VerifyCommand, ASourceThatCannotBeReadFailsWithStatusOne) {
  const struct {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::string reasonStart;
  } cases[] = {
      {"missing", std::nullopt, ""},
      {"not JSON", "{\"name\": ", "The source file is not valid JSON: "},
      {"empty", "", "The source file is empty; it must hold a JSON object."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    // An engaged but empty string still writes a file, which keeps the "empty" row apart from the
    // "missing" row, where the folder stays bare.
    if (c.content) writeFile(dir / "source.json", *c.content);
    RunResult run = runFeedsmith({"verify", "source.json"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> out = lines(run.out);
    // Exactly a heading and one reason; the checks below index both lines.
    ASSERT_EQ(out.size(), 2u) << run.out;
    EXPECT_EQ(out[0], "\u274C Unable to verify source.");
    // rfind with position 0 is a starts-with test. The empty start of the "missing" row matches
    // whatever the line says, so that wording is left open.
    EXPECT_EQ(out[1].rfind(c.reasonStart, 0), 0u) << out[1];

    run = runFeedsmith({"verify", "source.json", "--format", "json"}, dir.path());
    EXPECT_EQ(run.status, 1);
    json findings = json::parse(run.out);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]["severity"], "error");
    // The empty pointer names the whole document, since the problem has no place within it.
    EXPECT_EQ(findings[0]["pointer"], "");
    // Both formats must give the same reason, so this also covers the part of the text after
    // reasonStart.
    EXPECT_EQ(findings[0]["message"], out[1]);
  }
}

TEST(VerifyCommand, UsageErrorsExitWithSixtyFour) {
  // This local name hides the lines() helper within the test.
  const std::vector<std::vector<std::string>> lines = {
      {"verify"},
      {"verify", "source.json", "--format", "xml"},
      {"verify", "source.json", "--format"},
      {"verify", "source.json", "--ipa"},
      {"verify", "source.json", "--name", "x"},
      {"verify", "source.json", "other.json"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args.back());
    TestDir dir;
    // A clean source is in place, so the status of 64 can only come from the arguments.
    writeFile(dir / "source.json", kClean);
    RunResult run = runFeedsmith(args, dir.path());
    EXPECT_EQ(run.status, 64);
    // Nothing goes to standard output, so a script reading it never takes the usage text for
    // findings.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Usage: feedsmith verify <source> [--ipa <ipa> ...] [--format text|json] "
                           "[--remote [--all-versions]]"),
              std::string::npos)
        << run.err;
  }
  TestDir dir;
  // The file s.json does not exist here, yet the message is about the format.
  EXPECT_NE(runFeedsmith({"verify", "s.json", "--format", "xml"}, dir.path()).err.find("Format must be text or json."),
            std::string::npos);
}

TEST(VerifyCommand, ASourceWrittenFromAPackageAgreesWithIt) {
  TestDir dir;
  writeExampleIpa(dir / "Notes.ipa");
  // An assertion, not an expectation: everything below needs the source this run writes.
  ASSERT_EQ(runFeedsmith({"new", "--ipa", "Notes.ipa", "-o", "source.json"}, dir.path()).status, 0);
  const std::string written = readFile(dir / "source.json");

  RunResult run = runFeedsmith({"verify", "source.json", "--ipa", "Notes.ipa", "--format", "json"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  // Only the placeholders it wrote: description, icon, three screenshots, download address.
  std::vector<std::string> pointers;
  for (const json& finding : json::parse(run.out)) {
    EXPECT_EQ(finding["severity"], "warning") << finding.dump();
    pointers.push_back(finding["pointer"]);
  }
  // The exact list also rules out extra findings: a warning about version, size, digest or
  // permissions would mean that writing and checking disagree.
  EXPECT_EQ(pointers, (std::vector<std::string>{"/apps/0/localizedDescription", "/apps/0/iconURL",
                                                "/apps/0/screenshots/0/imageURL", "/apps/0/screenshots/1/imageURL",
                                                "/apps/0/screenshots/2/imageURL", "/apps/0/versions/0/downloadURL"}));

  // A rebuilt package (its extension dropped) uploaded without updating the source: size and digest are
  // errors; what only the extension declared is now a warning.
  ExampleApp rebuilt;
  rebuilt.withExtension = false;
  // Replaces the package under the same name while source.json keeps the facts of the first one.
  writeExampleIpa(dir / "Notes.ipa", rebuilt);
  run = runFeedsmith({"verify", "source.json", "--ipa", "Notes.ipa", "--format", "json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> errors;
  // Only errors are collected; the warnings for placeholders and for the dropped extension are not
  // compared here.
  for (const json& finding : json::parse(run.out))
    if (finding["severity"] == "error") errors.push_back(finding["pointer"]);
  EXPECT_EQ(errors, (std::vector<std::string>{"/apps/0/versions/0/size", "/apps/0/versions/0/sha256"}));
  EXPECT_EQ(readFile(dir / "source.json"), written);
}

TEST(VerifyCommand, EveryPackageIsCheckedEvenAfterOneCannotBeRead) {
  TestDir dir;
  writeExampleIpa(dir / "Notes.ipa");
  ExampleApp other;
  other.identifier = "com.example.other";
  writeExampleIpa(dir / "Other.ipa", other);
  // Just the two letters a zip signature starts with, so there is no archive to open.
  writeFile(dir / "Broken.ipa", "PK");
  ASSERT_EQ(runFeedsmith({"new", "--ipa", "Notes.ipa", "-o", "source.json", "--version-download-url",
                          "https://acme.example/Notes.ipa"},
                         dir.path())
                .status,
            0);
  // The unreadable package comes first, and the option appears both with two values and repeated,
  // so all three packages must be collected and the first failure must not end the run.
  RunResult run = runFeedsmith(
      {"verify", "source.json", "--ipa", "Broken.ipa", "Other.ipa", "--ipa", "Notes.ipa", "--format", "json"},
      dir.path());
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> errors;
  for (const json& finding : json::parse(run.out))
    if (finding["severity"] == "error") errors.push_back(finding["message"]);
  // One error each for Broken.ipa and Other.ipa, in the order given; Notes.ipa matches the source
  // and adds none.
  ASSERT_EQ(errors.size(), 2u) << run.out;
  EXPECT_EQ(errors[0].rfind("The package Broken.ipa cannot be read: ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], "The package Other.ipa holds an app the source does not list.");
}

}  // namespace
}  // namespace feedsmith::testing
