// The news and featured-apps edits: where entries land, what a replacement
// keeps, what removal refuses, and the announcement of a release.
#include "source/news_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/source_text.h"
#include "source/featured_apps.h"
#include "source/listing.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/parser.h"
#include "util/json/value.h"

namespace feedsmith {
namespace {

using testing::oneLine;

// Only text leaves this helper, so the result can't refer to the local document, which lives until
// oneLine has rendered the encoded value.
std::string encoded(const NewsEntry& entry) {
  json::Document document;
  return oneLine(encode(document, entry));
}

// Fills the four text members and leaves the rest of NewsEntry at its defaults. Encoded, those
// defaults show up only as "notify":false; no link, tint, image or app member is written.
NewsEntry entry(const char* identifier, const char* title) {
  NewsEntry e;
  e.identifier = identifier;
  e.title = title;
  e.caption = "C";
  e.date = "2024-05-01";
  return e;
}

// The identifier alone decides between adding and replacing. In the replacement case "x", "title"
// and "notify" keep their places, and "notify" goes from true to false because the entry carries a
// value for it. "url" disappears because the entry has none, and "caption" and "date", which the
// old object lacked, follow at its end.
TEST(NewsEditTest, AddsAtTheEndOrReplacesInPlace) {
  const struct {
    const char* label;
    const char* document;
    NewsEntry entry;
    NewsChange change;
    // Goes through the same parser and renderer as the result, so spacing in the literal doesn't
    // matter but the order of members does.
    const char* expected;
  } cases[] = {
      {"a source without news gets the member at its end", R"({"name":"S","apps":[]})", entry("a", "T"),
       NewsChange::added,
       R"({"name":"S","apps":[],"news":[{"identifier":"a","title":"T","caption":"C","date":"2024-05-01","notify":false}]})"},
      {"null news reads as none", R"({"news":null})", entry("a", "T"), NewsChange::added,
       R"({"news":[{"identifier":"a","title":"T","caption":"C","date":"2024-05-01","notify":false}]})"},
      {"a new identifier is appended", R"({"news":[{"identifier":"b"}]})", entry("a", "T"), NewsChange::added,
       R"({"news":[{"identifier":"b"},{"identifier":"a","title":"T","caption":"C","date":"2024-05-01","notify":false}]})"},
      {"the entry with the identifier is replaced where it stands; unknown members stay, absent ones go",
       R"({"news":[{"identifier":"a","x":1,"title":"Old","url":"https://o","notify":true},{"identifier":"b"}]})",
       entry("a", "New"), NewsChange::replaced,
       R"({"news":[{"identifier":"a","x":1,"title":"New","notify":false,"caption":"C","date":"2024-05-01"},{"identifier":"b"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    json::Document document = json::parse(c.document);
    EXPECT_EQ(putNewsEntry(document, c.entry), c.change);
    EXPECT_EQ(oneLine(document.root()), oneLine(json::parse(c.expected).root()));
  }
}

// Each document fails at a different depth: the member itself, an entry inside it, and the top
// level. Entries are counted from 1 in the message, so the first element is "news entry 1".
TEST(NewsEditTest, ShapesThatCannotBeEditedFailAndChangeNothing) {
  const struct {
    const char* document;
    const char* message;
  } cases[] = {
      {R"({"news":{}})", "The source's \"news\" member is an object, not an array."},
      {R"({"news":[{"identifier":3}]})",
       "The \"identifier\" of news entry 1 in the source's \"news\" is a number, not a string."},
      {"[]", "The source's top level is not a JSON object."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    json::Document document = json::parse(c.document);
    try {
      putNewsEntry(document, entry("a", "T"));
      // Reached only when nothing was thrown. The failure is not fatal, so the comparison below
      // and the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // The original text is parsed afresh for comparison, which shows that the failed edit left no
    // partial change such as a new "news" array.
    EXPECT_EQ(oneLine(document.root()), oneLine(json::parse(c.document).root()));
  }
}

// One call removes one entry: of the two entries named "a" the first goes and the one with "n":2
// stays.
TEST(NewsEditTest, RemovesTheEntryWithTheIdentifierOrNamesTheOneMissing) {
  json::Document document = json::parse(R"({"news":[{"identifier":"a"},{"identifier":"b"},{"identifier":"a","n":2}]})");
  removeNewsEntry(document, "a");
  EXPECT_EQ(oneLine(document.root()), R"({"news":[{"identifier":"b"},{"identifier":"a","n":2}]})");
  // A list without a match and a source with no "news" member at all give the same error.
  for (const char* text : {R"({"news":[{"identifier":"b"}]})", R"({"name":"S"})"}) {
    json::Document untouched = json::parse(text);
    try {
      removeNewsEntry(untouched, "A");
      ADD_FAILURE() << "no error";
    } catch (const DocumentError& error) {
      EXPECT_STREQ(error.what(), "The source has no news entry with the identifier \"A\".");
    }
    EXPECT_EQ(oneLine(untouched.root()), oneLine(json::parse(text).root()));
  }
}

// The identifier joins bundle identifier, version and build with hyphens, so "2.1" and "45" give
// "com.example.notes-2.1-45". The app's "iconURL" becomes the entry's "imageURL", and the date is
// passed on as given.
TEST(NewsEditTest, AnAnnouncementIsNamedForItsReleaseAndTakesTheAppsLook) {
  const json::Document app =
      json::parse(R"({"name":"Notes","tintColor":"5B3CC4","iconURL":"https://cdn.example/i.png"})");
  NewsEntry news = releaseAnnouncement(app.root(), "com.example.notes", "2.1", "45", "2024-05-01T10:00:00Z");
  EXPECT_EQ(
      encoded(news),
      R"({"identifier":"com.example.notes-2.1-45","title":"Notes 2.1","caption":"Notes 2.1 (45) is available now.",)"
      R"("date":"2024-05-01T10:00:00Z","tintColor":"5B3CC4","imageURL":"https://cdn.example/i.png",)"
      R"("appID":"com.example.notes","notify":false})");
  // Another build is another release; an app without a name or look is named by its identifier.
  NewsEntry bare = releaseAnnouncement(json::Value(), "com.x", "1.0", "", "2024-05-01");
  // With an empty build, both the second hyphen and the parenthesised build in the caption drop
  // out. A default json::Value serves as an app with no members, so the bundle identifier takes
  // the place of the name.
  EXPECT_EQ(encoded(bare), R"({"identifier":"com.x-1.0","title":"com.x 1.0","caption":"com.x 1.0 is available now.",)"
                           R"("date":"2024-05-01","appID":"com.x","notify":false})");
}

// Checking and setting are separate calls: setFeaturedApps is given no chance to report an
// unlisted app, so the check has to come from firstUnlistedApp.
TEST(FeaturedAppsTest, SetsTheListOnceEachAndChecksThatEveryAppIsListed) {
  json::Document document =
      json::parse(R"({"featuredApps":["old"],"apps":[{"bundleIdentifier":"com.a"},{"bundleIdentifier":"com.b"}]})");
  EXPECT_EQ(firstUnlistedApp(document.root(), {"com.b", "com.a"}), std::nullopt);
  // The answer follows the order of the request, so "COM.B" is reported before "com.c". It counts
  // as unlisted because identifiers are compared with case.
  EXPECT_EQ(firstUnlistedApp(document.root(), {"com.a", "COM.B", "com.c"}), "COM.B");
  // A source without an "apps" member lists no app, so the first one asked for is returned.
  EXPECT_EQ(firstUnlistedApp(json::parse(R"({"name":"S"})").root(), {"com.a"}), "com.a");
  // A repeated identifier keeps its first position: b, a, b becomes b, a. The old list is
  // replaced, not extended, and the member stays ahead of "apps".
  setFeaturedApps(document, {"com.b", "com.a", "com.b"});
  EXPECT_EQ(oneLine(document.root()),
            R"({"featuredApps":["com.b","com.a"],"apps":[{"bundleIdentifier":"com.a"},{"bundleIdentifier":"com.b"}]})");

  json::Document without = json::parse(R"({"name":"S","apps":[]})");
  setFeaturedApps(without, {"com.a"});
  EXPECT_EQ(oneLine(without.root()), R"({"name":"S","apps":[],"featuredApps":["com.a"]})");

  // An app that leaves the source leaves the list, however often it was named.
  json::Document listed = json::parse(R"({"featuredApps":["com.a",3,"com.b","com.a"]})");
  // Both occurrences of "com.a" go, while the number 3, which can't match an identifier, is left
  // in the list.
  removeFeaturedApp(listed, "com.a");
  EXPECT_EQ(oneLine(listed.root()), R"({"featuredApps":[3,"com.b"]})");
}

}  // namespace
}  // namespace feedsmith
