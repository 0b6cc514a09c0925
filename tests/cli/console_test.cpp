// Paths in console lines are percent-encoded URL paths.
#include "cli/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace feedsmith::console {
namespace {

TEST(RenderPath, KeepsPathCharactersAndEncodesEverythingElse) {
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/tmp/My Sources/my_source.json", "/tmp/My%20Sources/my_source.json"},
      {"/a/-._~!$&'()*+,;=:@/b", "/a/-._~!$&'()*+,;=:@/b"},
      {"/100%/x", "/100%25/x"},
      {"/q?#[]\"<>\\^`{|}", "/q%3F%23%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"/caf\xC3\xA9", "/caf%C3%A9"},  // each UTF-8 byte on its own
      {"/tab\there", "/tab%09here"},
      {"/bad\xFF", "/bad%FF"},  // bytes that are not UTF-8 too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(renderPath(c.path), c.shown);
  }
}

TEST(ConsoleLines, NameTheAppAndThePath) {
  EXPECT_EQ(updatedApp("Notes", "1.2", "45", "/s/a b.json"),
            "\u2705 Updated app Notes to version 1.2 (45) in source at /s/a%20b.json");
  EXPECT_EQ(addedApp("Notes", "/s.json"), "\u2705 Added app Notes to source at /s.json");
  EXPECT_EQ(modifiedApp("Notes", "/s.json"), "\u2705 Modified app Notes in source at /s.json");
}

TEST(Outcome, NewRemindsOnlyWhenAnIpaWasAddedWithoutADownloadAddress) {
  const std::string created = "\u2705 Created new source at /s.json";
  EXPECT_EQ(newOutcome("/s.json", false, false), std::vector<std::string>{created});
  EXPECT_EQ(newOutcome("/s.json", false, true), std::vector<std::string>{created});
  EXPECT_EQ(newOutcome("/s.json", true, true), std::vector<std::string>{created});
  EXPECT_EQ(newOutcome("/s.json", true, false),
            (std::vector<std::string>{created,
                                      "\u26A0\uFE0F Remember to upload the .ipa to your server, then change "
                                      "the `downloadURL` for this app in the source."}));
}

TEST(Outcome, UpdatePrintsOneLinePerChangeAndRemindsForAdditions) {
  const AppNaming notes{"Notes", "2.0", "200"};
  const std::string reminder =
      "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this version in "
      "the source.";
  const struct {
    std::optional<SourceChange> change;
    std::optional<AppNaming> app;
    bool downloadURLGiven;
    std::vector<std::string> lines;
  } cases[] = {
      {std::nullopt, std::nullopt, false, {"\u2705 Modified source at /s.json"}},
      {SourceChange::merged, std::nullopt, false, {"\u2705 Modified source at /s.json"}},
      {SourceChange::merged, notes, false, {"\u2705 Modified source at /s.json"}},
      {SourceChange::mergedApp, notes, false, {"\u2705 Modified app Notes in source at /s.json"}},  // never reminds
      {SourceChange::addedApp, notes, false, {"\u2705 Added app Notes to source at /s.json", reminder}},
      {SourceChange::addedApp, notes, true, {"\u2705 Added app Notes to source at /s.json"}},
      {SourceChange::addedVersion,
       notes,
       false,
       {"\u2705 Updated app Notes to version 2.0 (200) in source at /s.json", reminder}},
      {SourceChange::addedVersion, notes, true, {"\u2705 Updated app Notes to version 2.0 (200) in source at /s.json"}},
      {SourceChange::addedOlderVersion,
       notes,
       false,
       {"\u2705 Added older version 2.0 (200) of Notes to source at /s.json", reminder}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front() + (c.downloadURLGiven ? " (download address given)" : ""));
    EXPECT_EQ(updateOutcome(c.change, c.app, "/s.json", c.downloadURLGiven), c.lines);
  }
}

}  // namespace
}  // namespace feedsmith::console
