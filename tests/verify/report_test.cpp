// The reports of verify: the text groups findings per check and shows only the
// first places of each; the JSON, streamed, holds every finding.
#include "verify/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "verify/checks.h"

namespace feedsmith {
namespace {

using Json = nlohmann::ordered_json;

// The pointers count up from /apps/0/name, so a test can tell from a line which finding it shows.
// A count of 0 gives an empty list.
std::vector<Finding> manyMissingNames(std::size_t count) {
  std::vector<Finding> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(finding(Check::missingMember, "/apps/" + std::to_string(i) + "/name", std::nullopt,
                          {"The app has", "name"}, "a string", std::nullopt));
  return out;
}

TEST(VerifyReport, TextGroupsPerCheckWithErrorsFirstAndCountsTheRest) {
  // The lone warning is added before the errors, so finding the errors on top shows that the
  // report orders its groups by severity and not by arrival.
  TextReport report;
  report.add(finding(Check::noIdentifier, "/identifier", std::nullopt, {}, std::nullopt, std::nullopt));
  for (Finding& f : manyMissingNames(1756)) report.add(std::move(f));
  std::vector<std::string> lines = report.lines("/srv/source.json");
  // One heading, five places, one line for the rest, two lines for the warning's group and one
  // total: ten lines. The rest is 1,756 - 5 = 1,751.
  ASSERT_EQ(lines.size(), 1 + 5 + 1 + 2 + 1u);
  EXPECT_EQ(lines[0], "missing-member: 1,756 errors");
  EXPECT_EQ(lines[1], "  error at /apps/0/name: The app has no \"name\" member. Expected \"a string\".");
  EXPECT_EQ(lines[5].substr(0, 19), "  error at /apps/4/");
  EXPECT_EQ(lines[6], "  and 1,751 more");
  EXPECT_EQ(lines[7], "no-identifier: 1 warning");
  EXPECT_EQ(lines[9], "\u274C Found 1,756 errors and 1 warning in source at /srv/source.json");
  EXPECT_EQ(report.errors(), 1756u);
  EXPECT_EQ(report.warnings(), 1u);
}

TEST(VerifyReport, StreamedJsonIsTheWholeDocument) {
  // 0 checks that an empty report is still a complete array, 1 that a lone entry has no separator,
  // and 7 that several are joined correctly.
  for (std::size_t count : {0u, 1u, 7u}) {
    SCOPED_TRACE(count);
    std::vector<Finding> findings = manyMissingNames(count);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    JsonReport report(out);
    for (const Finding& f : findings) report.add(f);
    report.finish();
    // The position after finish() is the length of the output. The file must be rewound before
    // reading, as C streams require between a write and a read.
    std::string written(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), out), written.size());
    std::fclose(out);
    EXPECT_EQ(written, findingsDocument(findings));
    Json parsed = Json::parse(written);
    ASSERT_EQ(parsed.size(), count);
    if (count > 0) {
      EXPECT_EQ(parsed[0]["code"], "missing-member");
    }
    // Read after the file is closed, so the count has to come from the report itself.
    EXPECT_EQ(report.errors(), count);
  }
}

// The report is written by hand for speed; it must stay what the JSON library writes for the same object,
// escapes and the replacement of what is not UTF-8 included.
TEST(VerifyReport, JsonIsWhatTheJsonLibraryWritesForTheSameFindings) {
  // The third text has a NUL inside, so its length of 9 is given; without it the string would end
  // after "nul". The sixth has a byte that UTF-8 never uses and ends in the middle of a two-byte
  // sequence.
  const std::vector<std::string> texts = {"plain",
                                          "say \"hi\" \\ there",
                                          std::string("nul\0and\x01\x1F", 9),
                                          "\b\f\n\r\t\x7F",
                                          "caf\xC3\xA9 \xF0\x9F\x93\xB1",
                                          "not \xFF utf-8 \xC3",
                                          ""};
  std::vector<Finding> findings;
  for (const std::string& text : texts) {
    Finding f = finding(Check::missingMember, "/apps/0/" + text, text, {"The app has", "name"}, text, text);
    // finding() composes its own message, so the raw text is put in afterwards to test escaping
    // there too.
    f.message = text;
    findings.push_back(f);
  }
  findings.push_back(finding(Check::noIdentifier, "", std::nullopt, {}, std::nullopt, std::nullopt));
  // An empty code must be written as null, as are the optionals left empty above; an optional
  // holding "" stays an empty string.
  findings.back().code = {};
  std::string expected = "[\n";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    const auto textOrNull = [](const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); };
    // ordered_json keeps the order of insertion, so the assignments below fix the order of the
    // members in the report.
    Json entry = Json::object();
    entry["severity"] = f.severity == Severity::error ? "error" : "warning";
    entry["code"] = f.code.empty() ? Json(nullptr) : Json(std::string(f.code));
    entry["pointer"] = f.pointer;
    entry["bundleIdentifier"] = textOrNull(f.bundleIdentifier);
    entry["message"] = f.message;
    entry["expected"] = textOrNull(f.expected);
    entry["found"] = textOrNull(f.found);
    // With the replace handler, dump() writes U+FFFD for invalid bytes, where the default would
    // throw.
    std::string text = entry.dump(2, ' ', false, Json::error_handler_t::replace), indented = "  ";
    // Indents the entry by two more spaces to sit inside the array. Newlines within values are
    // already escaped, so just the layout's own are touched.
    for (char c : text) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
    expected += (i > 0 ? ",\n" : "") + indented;
  }
  expected += "\n]\n";
  EXPECT_EQ(findingsDocument(findings), expected);
}

// The values sit on both sides of the first comma, 999 and 1000, and then need a second one.
TEST(VerifyReport, CountsReadWithThousandsSeparators) {
  EXPECT_EQ(groupedDigits(0), "0");
  EXPECT_EQ(groupedDigits(999), "999");
  EXPECT_EQ(groupedDigits(1000), "1,000");
  EXPECT_EQ(groupedDigits(1000000), "1,000,000");
}

}  // namespace
}  // namespace feedsmith
