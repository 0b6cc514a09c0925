// Paths in console lines are percent-encoded URL paths.
#include "cli/console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace feedsmith::console {
namespace {

// Checks the text the command line prints: paths made printable, single lines about an app, and
// whole outcomes as lists of lines. renderPath() is tested by itself first, and the later tests
// expect its encoding inside longer sentences, so a change to the encoding shows up in both
// places. The outcome tests feed change lists to newOutcome() and updateOutcome() and compare
// complete vectors, which makes the order and number of lines part of what is fixed.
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
    // Names the failing row by its raw path, since the table is checked in one loop.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(renderPath(c.path), c.shown);
  }
}

TEST(ConsoleLines, NameTheAppAndThePath) {
  // The space in the path becomes %20 while the rest of the sentence keeps its plain spaces.
  EXPECT_EQ(updatedApp("Notes", "1.2", "45", "/s/a b.json"),
            "\u2705 Updated app Notes to version 1.2 (45) in source at /s/a%20b.json");
  EXPECT_EQ(addedApp("Notes", "/s.json"), "\u2705 Added app Notes to source at /s.json");
  EXPECT_EQ(modifiedApp("Notes", "/s.json"), "\u2705 Modified app Notes in source at /s.json");
}

TEST(Outcome, NewNamesEachPackageOnlyWhenThereWereSeveralAndRemindsWhenAsked) {
  const std::string created = "\u2705 Created new source at /s.json";
  const std::string reminder =
      "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this app in the "
      "source.";
  // The fields are kind, bundle identifier, version, build and app name; the lines expected below
  // show the name and not the identifier.
  const Change notes{ChangeKind::addedApp, "com.a", "2.0", "200", "Notes"};
  const Change older{ChangeKind::addedVersion, "com.a", "1.0", "100", "Notes"};
  EXPECT_EQ(newOutcome("/s.json", {}, false), std::vector<std::string>{created});
  // A single change adds no line of its own, so an empty list and a one-entry list print the same.
  // From two entries on, each entry gets a line, between the created line and the reminder.
  EXPECT_EQ(newOutcome("/s.json", {notes}, false), std::vector<std::string>{created});
  EXPECT_EQ(newOutcome("/s.json", {notes}, true), (std::vector<std::string>{created, reminder}));
  EXPECT_EQ(newOutcome("/s.json", {notes, older}, true),
            (std::vector<std::string>{created, "\u2705 Added app Notes to source at /s.json",
                                      "\u2705 Updated app Notes to version 1.0 (100) in source at /s.json", reminder}));
}

TEST(Outcome, UpdatePrintsOneLinePerChangeThenTheReminder) {
  const std::string reminder =
      "\u26A0\uFE0F Remember to upload the .ipa to your server, then change the `downloadURL` for this version in "
      "the source.";
  // An empty list and a lone modifiedSource give the same general line. An empty build drops the
  // parentheses: "version 2.0", not "version 2.0 ()". The control byte in the name "B\x1B" comes
  // out as the visible text \x1B, unlike a path, where such a byte is percent-encoded.
  const struct {
    ChangeList changes;
    bool remind;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, false, {"\u2705 Modified source at /s.json"}},
      {{{ChangeKind::modifiedSource, "", "", "", ""}}, false, {"\u2705 Modified source at /s.json"}},
      {{{ChangeKind::mergedApp, "com.a", "2.0", "200", "Notes"}},
       false,
       {"\u2705 Modified app Notes in source at /s.json"}},
      {{{ChangeKind::addedApp, "com.a", "2.0", "200", "Notes"}},
       true,
       {"\u2705 Added app Notes to source at /s.json", reminder}},
      {{{ChangeKind::addedVersion, "com.a", "2.0", "200", "Notes"}, {ChangeKind::addedApp, "com.b", "1", "1", "B\x1B"}},
       false,
       {"\u2705 Updated app Notes to version 2.0 (200) in source at /s.json",
        "\u2705 Added app B\\x1B to source at /s.json"}},
      {{{ChangeKind::modifiedVersion, "com.a", "2.0", "", "Notes"}},
       false,
       {"\u2705 Modified version 2.0 of app Notes in source at /s.json"}},
      {{{ChangeKind::removedApp, "com.a", "", "", "Notes"}, {ChangeKind::removedVersion, "com.b", "1.0", "3", "B"}},
       false,
       {"\u2705 Removed app Notes from source at /s.json",
        "\u2705 Removed version 1.0 (3) of app B from source at /s.json"}},
      {{{ChangeKind::addedOlderVersion, "com.a", "0.19.0", "419", "CalSmoke"}},
       true,
       {"\u2705 Added older version 0.19.0 (419) of CalSmoke to source at /s.json", reminder}},
  };
  for (const auto& c : cases) {
    // front() needs a non-empty vector, so a new row must expect at least one line.
    SCOPED_TRACE(c.lines.front());
    EXPECT_EQ(updateOutcome(c.changes, "/s.json", c.remind), c.lines);
  }
}

}  // namespace
}  // namespace feedsmith::console
