// Setting an app's screenshots in the shape the source keeps them: the device
// list that is set changes, everything else stays exactly as it was.
#include "source/screenshot_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fixtures/source_text.h"
#include "source/records.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/parser.h"

namespace feedsmith {
namespace {

using testing::oneLine;

// The shape of both sides decides the result. A plain array given counts as the iPhone list: it
// replaces a plain list whole, but only the "iphone" member of a per-device object. An "ipad" list
// given to a plain list turns that list into "iphone", with its elements untouched, and puts
// "ipad" after it. Members such as "mac" stay.
TEST(ScreenshotEditTest, SetsTheGivenListsAndKeepsTheOthers) {
  const struct {
    const char* label;
    const char* app;
    // Either an array, meaning iPhone screenshots, or an object with "iphone", "ipad" or both.
    const char* given;
    const char* expected;
  } cases[] = {
      {"a plain list is replaced by a plain list", R"({"screenshots":["a.png",{"imageURL":"b.png"}],"x":1})",
       R"([{"imageURL":"n.png","width":1,"height":2}])",
       R"({"screenshots":[{"imageURL":"n.png","width":1,"height":2}],"x":1})"},
      {"per device: iPhone screenshots replace the iphone list, the ipad list stays",
       R"({"screenshots":{"iphone":["a.png"],"ipad":["p.png"],"mac":[]}})", R"([{"imageURL":"n.png"}])",
       R"({"screenshots":{"iphone":[{"imageURL":"n.png"}],"ipad":["p.png"],"mac":[]}})"},
      {"per device without an iphone list gains one at its end", R"({"screenshots":{"ipad":["p.png"]}})",
       R"([{"imageURL":"n.png"}])", R"({"screenshots":{"ipad":["p.png"],"iphone":[{"imageURL":"n.png"}]}})"},
      {"a plain list gaining iPad screenshots becomes the iphone list, as it was",
       R"({"screenshots":["a.png",{"imageURL":"b.png","width":3}]})", R"({"ipad":[{"imageURL":"p.png"}]})",
       R"({"screenshots":{"iphone":["a.png",{"imageURL":"b.png","width":3}],"ipad":[{"imageURL":"p.png"}]}})"},
      {"per device: iPad screenshots replace the ipad list in place",
       R"({"screenshots":{"ipad":["old.png"],"iphone":["a.png"]}})", R"({"ipad":[{"imageURL":"p.png"}]})",
       R"({"screenshots":{"ipad":[{"imageURL":"p.png"}],"iphone":["a.png"]}})"},
      {"both lists replace a plain list whole", R"({"screenshots":["a.png"]})",
       R"({"iphone":[{"imageURL":"n.png"}],"ipad":[{"imageURL":"p.png"}]})",
       R"({"screenshots":{"iphone":[{"imageURL":"n.png"}],"ipad":[{"imageURL":"p.png"}]}})"},
      {"no screenshots: the given shape is written", R"({"name":"A"})", R"({"ipad":[{"imageURL":"p.png"}]})",
       R"({"name":"A","screenshots":{"ipad":[{"imageURL":"p.png"}]}})"},
      {"null reads as none", R"({"screenshots":null})", R"([{"imageURL":"n.png"}])",
       R"({"screenshots":[{"imageURL":"n.png"}]})"},
      {"a damaged member is replaced when nothing of it could be kept", R"({"screenshots":"a.png"})",
       R"([{"imageURL":"n.png"}])", R"({"screenshots":[{"imageURL":"n.png"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    json::Document app = json::parse(c.app);
    // The app is the whole document here, so its root is passed as the object to edit. The
    // document parsed from the given text is gone after this statement, so the edited app must not
    // depend on it when it is rendered next.
    setScreenshots(app, app.root(), json::parse(c.given).root(), "com.a");
    EXPECT_EQ(oneLine(app.root()), oneLine(json::parse(c.expected).root()));
  }
}

// An array may replace a damaged member, since nothing of it has to be kept. An iPad list on its
// own would have to keep the present value as the "iphone" list, and a string can't be one. Even
// an empty "ipad" list is refused.
TEST(ScreenshotEditTest, AnIpadListCannotJoinAMemberOfAnotherKind) {
  json::Document app = json::parse(R"({"screenshots":"a.png"})");
  try {
    setScreenshots(app, app.root(), json::parse(R"({"ipad":[]})").root(), "com.a");
    // FAIL leaves the test at once, so the last check runs only after the expected error.
    FAIL() << "no error";
  } catch (const DocumentError& error) {
    EXPECT_STREQ(error.what(),
                 "The \"screenshots\" of the app \"com.a\" in the source is a string, not a list or an object.");
  }
  // The refused edit must leave the damaged value as it stood.
  EXPECT_EQ(oneLine(app.root()), R"({"screenshots":"a.png"})");
}

// An absent iPad list, not an empty iPhone list, selects the plain array form.
TEST(ScreenshotEditTest, AnAppWritesItsScreenshotsPerDeviceOnlyWithAnIpadList) {
  const std::vector<Screenshot> phone = {{"p.png", 1, 2}};
  const std::vector<Screenshot> pad = {{"t.png", 3, 4}};
  json::Document document;
  EXPECT_EQ(oneLine(encodeScreenshots(document, phone, std::nullopt)),
            R"([{"imageURL":"p.png","width":1,"height":2}])");
  // No iPhone screenshots and no iPad list still give an empty array, not null.
  EXPECT_EQ(oneLine(encodeScreenshots(document, {}, std::nullopt)), "[]");
  EXPECT_EQ(
      oneLine(encodeScreenshots(document, phone, pad)),
      R"({"iphone":[{"imageURL":"p.png","width":1,"height":2}],"ipad":[{"imageURL":"t.png","width":3,"height":4}]})");
  // Once an iPad list is present, an empty iPhone list is left out instead of being written as
  // "iphone":[].
  EXPECT_EQ(oneLine(encodeScreenshots(document, {}, pad)), R"({"ipad":[{"imageURL":"t.png","width":3,"height":4}]})");
}

}  // namespace
}  // namespace feedsmith
