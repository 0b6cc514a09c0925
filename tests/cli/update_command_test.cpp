// `feedsmith update` without an .ipa: the source options are applied, every
// other member keeps its value and place, and every failure leaves the file
// byte for byte as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_support.h"

namespace feedsmith::testing {
namespace {

// A hand-edited source: compact, members in an unusual order, members we do not know.
const char* const kHandEdited =
    "{\"zeta\":1,\"name\":\"Old Name\",\"apps\":[{\"bundleIdentifier\":\"com.example.a\",\"custom\":[1,2.5,null],"
    "\"versions\":[]}],\"subtitle\":\"Kept\",\"alpha\":{\"b\":true,\"a\":\"\\u00e9\"}}";

TEST(UpdateCommand, AloneRewritesTheDocumentWithTwoSpaceIndentation) {
  TestDir dir;
  writeFile(dir / "source.json", kHandEdited);
  RunResult run = runFeedsmith({"update", "source.json"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "\u2705 Modified source at " + shown(dir / "source.json") + "\n");
  EXPECT_EQ(readFile(dir / "source.json"),
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"name\": \"Old Name\",\n"
            "  \"apps\": [\n"
            "    {\n"
            "      \"bundleIdentifier\": \"com.example.a\",\n"
            "      \"custom\": [\n"
            "        1,\n"
            "        2.5,\n"
            "        null\n"
            "      ],\n"
            "      \"versions\": []\n"
            "    }\n"
            "  ],\n"
            "  \"subtitle\": \"Kept\",\n"
            "  \"alpha\": {\n"
            "    \"b\": true,\n"
            "    \"a\": \"\xC3\xA9\"\n"
            "  }\n"
            "}");
}

TEST(UpdateCommand, GivenSourceOptionsReplaceMembersWhereTheyStand) {
  TestDir dir;
  writeFile(dir / "source.json", kHandEdited);
  RunResult run = runFeedsmith(
      {"update", (dir / "source.json").string(), "--name", "New Name", "--subtitle", "", "--tint-color", "'#FFAA00'"},
      dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\u2705 Modified source at " + shown(dir / "source.json") + "\n");
  // name and subtitle change in place; the new tintColor joins at the end.
  EXPECT_EQ(readFile(dir / "source.json"),
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"name\": \"New Name\",\n"
            "  \"apps\": [\n"
            "    {\n"
            "      \"bundleIdentifier\": \"com.example.a\",\n"
            "      \"custom\": [\n"
            "        1,\n"
            "        2.5,\n"
            "        null\n"
            "      ],\n"
            "      \"versions\": []\n"
            "    }\n"
            "  ],\n"
            "  \"subtitle\": \"\",\n"
            "  \"alpha\": {\n"
            "    \"b\": true,\n"
            "    \"a\": \"\xC3\xA9\"\n"
            "  },\n"
            "  \"tintColor\": \"'#FFAA00'\"\n"
            "}");
}

TEST(UpdateCommand, AMissingFileFailsAndIsNotCreated) {
  TestDir dir;
  RunResult run = runFeedsmith({"update", "nothere.json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nCould not read \"" + (dir / "nothere.json").string() +
                         "\": No such file or directory.\n");
  EXPECT_TRUE(entriesOf(dir.path()).empty());
}

TEST(UpdateCommand, AnUnreadableSourceFails) {
  TestDir dir;
  std::filesystem::create_directory(dir / "folder.json");
  RunResult run = runFeedsmith({"update", "folder.json"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nCould not read \"" + (dir / "folder.json").string() +
                         "\": Is a directory.\n");

  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permission bits";
  writeFile(dir / "locked.json", kHandEdited);
  std::filesystem::permissions(dir / "locked.json", std::filesystem::perms::none);
  run = runFeedsmith({"update", "locked.json", "--name", "x"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\u274C Unable to update source.\nCould not read \"" + (dir / "locked.json").string() +
                         "\": Permission denied.\n");
  std::filesystem::permissions(dir / "locked.json", std::filesystem::perms::owner_read);
  EXPECT_EQ(readFile(dir / "locked.json"), kHandEdited);
}

TEST(UpdateCommand, AMalformedDocumentFailsAndStaysByteForByte) {
  const struct {
    std::string what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"truncated", "{\"name\": \"x\", "},
      {"trailing text", "{\"name\": \"x\"} {}"},
      {"comment", "{\"name\": \"x\" /* note */}"},
      {"top-level array", "[{\"name\": \"x\"}]"},
      {"top-level text", "\"a source\""},
      {"top-level null", "null"},
      {"invalid UTF-8", "{\"name\": \"\xFF\"}"},
      {"nested far too deep", std::string(100000, '[') + std::string(100000, ']')},
      {"deep inside an object", "{\"name\": \"x\", \"deep\": " + std::string(5000, '[') + std::string(5000, ']') + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDir dir;
    writeFile(dir / "source.json", c.text);
    RunResult run = runFeedsmith({"update", "source.json", "--name", "New"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(firstLine(run.out), "\u274C Unable to update source.");
    std::string message = run.out.substr(run.out.find('\n') + 1);
    EXPECT_GT(message.size(), 1u);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << run.out;
    EXPECT_EQ(readFile(dir / "source.json"), c.text);
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"source.json"});
  }
}

TEST(UpdateCommand, AFailedImportLeavesTheSourceAlone) {
  TestDir dir;
  writeFile(dir / "source.json", kHandEdited);
  RunResult run = runFeedsmith({"update", "source.json", "--ipa", "Missing.ipa", "--name", "New"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(firstLine(run.out), "\u274C Unable to update source.");
  EXPECT_EQ(readFile(dir / "source.json"), kHandEdited);
}

}  // namespace
}  // namespace feedsmith::testing
