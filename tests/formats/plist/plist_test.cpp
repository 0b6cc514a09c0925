// Property lists: both encodings into one value type, and every damaged or hostile list refused cleanly.
#include "formats/plist/plist.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/plist_builder.h"
#include "fixtures/test_dir.h"
#include "formats/plist/plist_readers.h"

namespace feedsmith {
namespace {

using testing::PlistFormat;

// The length comes from the string, so NUL bytes inside a list are passed on and do not end it.
Bytes bytesOf(const std::string& s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
PlistValue text(const std::string& s) { return PlistValue{s}; }
// The parameter type turns a plain literal such as 2 into the 64-bit alternative, which is the one
// that the std::get calls below ask for.
PlistValue integer(std::int64_t i) { return PlistValue{i}; }

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// High byte first, as binary lists store UTF-16, so 0xD83D becomes D8 3D. The braces list two
// characters, so a zero high byte, as in be16('x'), is kept.
std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// Tests on this fixture run once for each encoding and get it from GetParam(), so both readers are
// held to the same results.
class PlistFormats : public ::testing::TestWithParam<PlistFormat> {};

TEST_P(PlistFormats, ReadsEveryValueTypeAndKeepsKeyOrder) {
  // "z" comes before "a" so that a reader that sorts its keys fails.
  PlistDictionary inner = testing::plistDict({{"z", PlistValue{false}}, {"a", integer(-7)}});
  // The Unicode literal is split because a hex escape takes in every hex digit that follows:
  // without the break, the "e" of "ez" would become part of \xB1. Big is 5,000,000,000 because
  // that does not fit in 32 bits.
  PlistDictionary dict = testing::plistDict({
      {"CFBundleIdentifier", text("com.example.app")},
      {"Long", text("a string longer than fifteen bytes, so its count follows the marker")},
      {"Unicode", text("Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
                       "ez \xF0\x9F\x9A\x80")},
      {"Big", integer(5'000'000'000)},
      {"Negative", integer(-1)},
      {"Ratio", PlistValue{0.25}},
      {"When", PlistValue{PlistDate{700000000}}},
      {"Blob", PlistValue{PlistData{0, 1, 2, 255}}},
      {"Yes", PlistValue{true}},
      {"Inner", PlistValue{inner}},
      {"List", testing::plistArray({text("one"), integer(2), PlistValue{PlistArray{}}})},
      {"Empty", PlistValue{PlistDictionary{}}},
  });
  PlistValue read = parsePlist(bytesOf(testing::encodePlist(dict, GetParam())));
  const PlistDictionary* got = read.asDictionary();
  // An ASSERT, because the lines below dereference the pointer.
  ASSERT_NE(got, nullptr);

  std::vector<std::string> keys;
  for (const auto& entry : got->entries()) keys.push_back(entry.first);
  std::vector<std::string> expectedKeys;
  for (const auto& entry : dict.entries()) expectedKeys.push_back(entry.first);
  // Compares the order as well as the names, so a missing, extra or moved key fails.
  EXPECT_EQ(keys, expectedKeys);

  EXPECT_EQ(got->string("CFBundleIdentifier"), "com.example.app");
  EXPECT_EQ(got->string("Long"), dict.string("Long"));
  EXPECT_EQ(got->string("Unicode"), dict.string("Unicode"));
  // std::get throws when the value holds another type, so these lines check the type too: an
  // integer read back as a real would fail.
  EXPECT_EQ(std::get<std::int64_t>(got->find("Big")->value), 5'000'000'000);
  EXPECT_EQ(std::get<std::int64_t>(got->find("Negative")->value), -1);
  EXPECT_DOUBLE_EQ(std::get<double>(got->find("Ratio")->value), 0.25);
  EXPECT_DOUBLE_EQ(std::get<PlistDate>(got->find("When")->value).secondsSince2001, 700000000);
  EXPECT_EQ(std::get<PlistData>(got->find("Blob")->value), (PlistData{0, 1, 2, 255}));
  EXPECT_EQ(*got->find("Yes")->asBool(), true);
  const PlistDictionary* readInner = got->find("Inner")->asDictionary();
  ASSERT_NE(readInner, nullptr);
  EXPECT_EQ(readInner->entries()[0].first, "z");
  EXPECT_EQ(std::get<std::int64_t>(readInner->find("a")->value), -7);
  const PlistArray* list = got->find("List")->asArray();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(*(*list)[0].asString(), "one");
  // An empty array must come back as an array and not as a missing or null value.
  EXPECT_TRUE((*list)[2].asArray()->empty());
  EXPECT_TRUE(got->find("Empty")->asDictionary()->empty());
  EXPECT_FALSE(got->string("Yes"));  // not text
}

TEST_P(PlistFormats, AcceptsNestingUpToTheLimitAndNoFurther) {
  // Builds the nesting in the encoding under test, since each reader has to keep the limit itself.
  auto nested = [&](std::size_t depth) {
    return GetParam() == PlistFormat::binary ? testing::deeplyNestedBinaryPlist(depth)
                                             : testing::deeplyNestedXmlPlist(depth);
  };
  // Exactly the limit is allowed and one more level is refused, which pins the boundary in both
  // encodings.
  EXPECT_NO_THROW(parsePlist(bytesOf(nested(kMaxPlistDepth))));
  EXPECT_THROW(parsePlist(bytesOf(nested(kMaxPlistDepth + 1))), FormatError);
  // Far beyond any stack: refused before anything recurses that deep.
  EXPECT_THROW(parsePlist(bytesOf(nested(100'000))), FormatError);
}

// The lambda gives the runs readable names. GoogleTest allows only letters, digits and underscores
// there.
INSTANTIATE_TEST_SUITE_P(Encodings, PlistFormats, ::testing::Values(PlistFormat::binary, PlistFormat::xml),
                         [](const auto& format) { return format.param == PlistFormat::binary ? "Binary" : "Xml"; });

TEST(XmlPlist, ToleratesWhatSignersAndEditorsAddAround) {
  // The <dict> inside the comment must not count as an opening tag. &#x41; is A in hexadecimal and
  // &#66; is B in decimal, which gives the AB expected below.
  const std::string body =
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><dict><!-- a comment with <dict> inside -->"
      "<key>name</key><string>A &amp; B &#x41;&#66; &lt;ok&gt;</string>"
      "<key>dup</key><string>first</string><key>other</key><true/><key>dup</key><string>second</string>"
      "</dict></plist>";
  // The last form passes its length, 4, explicitly; without it the string would end at the first
  // NUL and the padding would be lost.
  const std::string forms[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body,
      "\xEF\xBB\xBF  \n<?xml version=\"1.0\"?>" + body,  // byte-order mark and white space first
      body + std::string("\n\0\0\0", 4),                 // entitlements padded with NUL bytes
  };
  for (const std::string& form : forms) {
    // The first 20 characters are enough to tell which form failed.
    SCOPED_TRACE(form.substr(0, 20));
    PlistValue v = parsePlist(bytesOf(form));
    ASSERT_TRUE(v.asDictionary());
    const PlistDictionary& d = *v.asDictionary();
    EXPECT_EQ(d.string("name"), "A & B AB <ok>");
    // Four keys are written but "dup" occurs twice, which leaves name, dup and other.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.entries()[1].first, "dup");  // a later duplicate replaces the value in place
    EXPECT_EQ(d.string("dup"), "second");
  }
}

// Keys and strings end up in JSON, which must be UTF-8; a stranger's file need not be.
TEST(XmlPlist, ReplacesBytesThatAreNotUtf8) {
  // FF occurs nowhere in UTF-8, C3 lacks its second byte, C0 AF is an overlong form of a slash,
  // and ED A0 80 encodes a surrogate. The final C3 A9 is valid and must come through unchanged.
  const std::string xml =
      "<plist><dict><key>bad\xFFkey</key><string>cut \xC3 short, overlong \xC0\xAF, surrogate \xED\xA0\x80, "
      "fine \xC3\xA9</string></dict></plist>";
  PlistValue v = parsePlist(bytesOf(xml));
  ASSERT_TRUE(v.asDictionary());
  ASSERT_EQ(v.asDictionary()->size(), 1u);
  EXPECT_EQ(v.asDictionary()->entries()[0].first, "bad\uFFFDkey");
  // Each bad byte gets its own replacement character: one for the cut sequence, two for the
  // overlong form, three for the surrogate. The space after the lone C3 is kept, not swallowed as
  // its second byte.
  EXPECT_EQ(*v.asDictionary()->entries()[0].second.asString(),
            "cut \uFFFD short, overlong \uFFFD\uFFFD, surrogate \uFFFD\uFFFD\uFFFD, fine \u00E9");
}

// libplist slows down quadratically on dictionaries whose keys collide in its
// hash, so the number of keys in one XML list is capped, across all its dictionaries.
TEST(XmlPlist, AcceptsKeysUpToTheLimitAndNoFurther) {
  // "first" sits in a dictionary of its own and the loop adds count - 1 keys to a second one, so
  // the whole list has exactly `count` keys.
  auto withKeys = [](std::size_t count) {
    std::string xml = "<plist><array><dict><key>first</key><true/></dict><dict>";
    for (std::size_t i = 1; i < count; ++i) xml += "<key>k" + std::to_string(i) + "</key><true/>";
    return xml + "</dict></array></plist>";
  };
  PlistValue atLimit = parsePlist(bytesOf(withKeys(kMaxXmlPlistKeys)));
  ASSERT_TRUE(atLimit.asArray());
  EXPECT_EQ((*atLimit.asArray())[1].asDictionary()->size(), kMaxXmlPlistKeys - 1);
  // The second dictionary now holds exactly the limit, which would pass if each were counted
  // alone. The key in the first one takes the total over.
  EXPECT_THROW(parsePlist(bytesOf(withKeys(kMaxXmlPlistKeys + 1))), FormatError);
}

TEST(BinaryPlist, ReadsMarkersLibplistDoesNotWrite) {
  testing::RawBinaryPlist p;
  // Object 0 is the array and refers to objects 1 to 8, so a[0] below is the second string in this
  // list, and so on.
  p.objects = {
      testing::bplistArray({1, 2, 3, 4, 5, 6, 7, 8}),
      std::string("\x10\xFF", 2),                                                  // 1-byte integer, unsigned
      std::string("\x14") + std::string(8, '\0') + std::string(7, '\0') + "\x2A",  // 16-byte integer
      std::string("\x22\x3F\xC0\x00\x00", 5),                                      // float32 1.5
      std::string("\x81\x01\x02", 3),                                              // UID of 2 bytes
      std::string("\xC2\x00\x01\x00\x02", 5),                                      // a set, read as an array
      "\x63" + be16(0xD83D) + be16(0xDE80) + be16('x'),                            // UTF-16 with a surrogate pair
      "\x62" + be16(0xDC00) + be16('y'),                                           // an unpaired surrogate
      std::string("\x52\xE9!", 3),                                                 // marker 0x5 with a non-ASCII byte
  };
  PlistValue v = parsePlist(bytesOf(testing::assembleBinaryPlist(p)));
  const PlistArray& a = *v.asArray();
  ASSERT_EQ(a.size(), 8u);
  // One byte FF is 255 and not -1, because an integer this short is read as unsigned.
  EXPECT_EQ(std::get<std::int64_t>(a[0].value), 255);
  // Fifteen zero bytes and then 2A, which is 42: a 16-byte integer is accepted when its value fits
  // in 64 bits.
  EXPECT_EQ(std::get<std::int64_t>(a[1].value), 42);
  EXPECT_DOUBLE_EQ(std::get<double>(a[2].value), 1.5);
  // A UID has no type of its own here and is returned as an integer.
  EXPECT_EQ(std::get<std::int64_t>(a[3].value), 0x0102);
  EXPECT_EQ(a[4].asArray()->size(), 2u);
  // The count in marker 63 is in UTF-16 units, not characters: D83D and DE80 together make
  // U+1F680, four bytes in UTF-8, and "x" is the third unit.
  EXPECT_EQ(*a[5].asString(), "\xF0\x9F\x9A\x80x");
  // A low surrogate with no high one before it becomes U+FFFD, and the "y" after it survives.
  EXPECT_EQ(*a[6].asString(), "\xEF\xBF\xBDy");
  // The byte E9 is taken as the code point U+00E9, so it comes out as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(*a[7].asString(), "\xC3\xA9!");
}

// Hand-made damage: each must be a FormatError, never a crash, a hang or a huge allocation.
TEST(Plist, RefusesDamagedAndHostileLists) {
  using testing::assembleBinaryPlist;
  using testing::bplistArray;
  using testing::bplistAscii;
  using testing::bplistDict;
  using testing::RawBinaryPlist;

  // Starts from a sound list, an array holding the string "x", and lets `change` spoil one field,
  // so that field alone explains the refusal. With two objects, top 2 is the first index out of
  // range.
  auto withTrailer = [](auto change) {
    RawBinaryPlist p;
    p.objects = {bplistArray({1}), bplistAscii("x")};
    change(p);
    return assembleBinaryPlist(p);
  };
  // Each level refers twice to the next: 2^40 values if expanded.
  RawBinaryPlist dag;
  // Object i refers to i + 1 twice. The last array, object 39, refers to object 40, the leaf added
  // after the loop.
  for (std::uint16_t i = 0; i < 40; ++i)
    dag.objects.push_back(bplistArray({std::uint16_t(i + 1), std::uint16_t(i + 1)}));
  dag.objects.push_back(bplistAscii("leaf"));

  struct Case {
    const char* what;
    std::string bytes;
  };
  // Strings that contain a NUL pass their length explicitly, such as the 60 for the XML one;
  // otherwise they would end there and test a list cut short.
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "this is not a property list at all"},
      {"binary header only", "bplist00"},
      {"XML cut short", "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>abc"},
      {"mismatched end tag", "<plist><dict><key>a</key><string>x</array></dict></plist>"},
      {"close before open", "<plist></dict></plist>"},
      {"unterminated comment", "<plist><!-- <dict>"},
      {"DTD entity",
       "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"boom\">]><plist><string>&e;</string></plist>"},
      // Markup that a naive depth count would misread, hiding 400,000 levels (enough to overflow
      // the stack inside libplist) from it.
      {"nesting behind quoted \"/>\"", "<plist>" + repeat("<array a=\"/>\">", 400'000) + "</plist>"},
      {"nesting behind end tags in quotes", "<plist>" + repeat("<array a=\"</array>\">", 400'000) + "</plist>"},
      {"nesting behind end tags in declarations", "<plist>" + repeat("<array><!DOCTYPE x [ > </array> ]>", 400'000)},
      {"end tag with attributes", "<plist><array></array a=\">\"></plist>"},
      {"NUL inside a string", std::string("<plist><dict><key>a</key><string>x\0y</string></dict></plist>", 60)},
      {"offset size 3", withTrailer([](RawBinaryPlist& p) { p.offsetSize = 3; })},
      {"reference size 0", withTrailer([](RawBinaryPlist& p) { p.refSize = 0; })},
      {"no objects", withTrailer([](RawBinaryPlist& p) { p.objectCount = 0; })},
      {"top object out of range", withTrailer([](RawBinaryPlist& p) { p.top = 2; })},
      {"offset table past the trailer", withTrailer([](RawBinaryPlist& p) { p.tableOffset = 1u << 20; })},
      {"huge object count", withTrailer([](RawBinaryPlist& p) { p.objectCount = ~std::uint64_t(0) / 2; })},
      {"reference out of range",
       [] {
         RawBinaryPlist p;
         // The list has one object, so 0 is the only valid reference.
         p.objects = {bplistArray({7})};
         return assembleBinaryPlist(p);
       }()},
      {"object offset past the objects",
       [] {
         RawBinaryPlist p;
         p.objects = {bplistArray({0})};
         p.tableOffset = 8;  // the table now starts at the array, whose offset points into the table
         return assembleBinaryPlist(p);
       }()},
      {"array that contains itself",
       [] {
         RawBinaryPlist p;
         // Object 0 lists itself as its only element, so a reader that follows references blindly
         // would never finish.
         p.objects = {bplistArray({0})};
         return assembleBinaryPlist(p);
       }()},
      {"dictionaries in a cycle",
       [] {
         RawBinaryPlist p;
         // Object 0 has object 1 as its value and object 1 has object 0. The shared key is a valid
         // string, so the cycle is the only thing wrong.
         p.objects = {bplistDict({2}, {1}), bplistDict({2}, {0}), bplistAscii("k")};
         return assembleBinaryPlist(p);
       }()},
      {"dictionary key that is not a string",
       [] {
         RawBinaryPlist p;
         // Object 1, the integer 1, serves as both key and value. It is fine as a value, so only
         // its use as a key is at fault.
         p.objects = {bplistDict({1}, {1}), std::string("\x10\x01", 2)};
         return assembleBinaryPlist(p);
       }()},
      {"string longer than the file",
       [] {
         RawBinaryPlist p;
         // 5F says that the count follows as an integer, and 13 starts one of eight bytes. It
         // claims 2,147,483,647 characters in an object of ten bytes, so the count must be checked
         // against the file before memory is set aside.
         p.objects = {std::string("\x5F\x13\x00\x00\x00\x00\x7F\xFF\xFF\xFF", 10)};
         return assembleBinaryPlist(p);
       }()},
      {"count that is not an integer",
       [] {
         RawBinaryPlist p;
         // Where the count's integer should start there is 51, the marker of a one-character
         // string.
         p.objects = {std::string("\x5F\x51x", 3)};
         return assembleBinaryPlist(p);
       }()},
      {"null object",
       [] {
         RawBinaryPlist p;
         // The length 1 is needed: without it the zero byte would end the literal and the object
         // would be empty.
         p.objects = {std::string("\x00", 1)};
         return assembleBinaryPlist(p);
       }()},
      {"unsupported marker",
       [] {
         RawBinaryPlist p;
         p.objects = {std::string("\x70", 1)};
         return assembleBinaryPlist(p);
       }()},
      {"shared references that expand exponentially", assembleBinaryPlist(dag)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only a FormatError counts. Another exception type, such as a failed allocation, fails the
    // case.
    EXPECT_THROW(parsePlist(bytesOf(c.bytes)), FormatError);
  }
}

TEST(Plist, ReadsFilesAndRefusesMissingOrOversizedOnes) {
  testing::TestDir dir;
  testing::writeFile(dir / "Info.plist",
                     testing::encodePlist(testing::plistDict({{"k", text("v")}}), PlistFormat::xml));
  // The file variant must give the same kind of value as parsePlist does for bytes in memory.
  EXPECT_EQ(readPlistFile((dir / "Info.plist").string()).asDictionary()->string("k"), "v");
  // Trouble with the file itself is a FileError; FormatError is for contents that cannot be read
  // as a list.
  EXPECT_THROW(readPlistFile((dir / "missing.plist").string()), FileError);
  EXPECT_THROW(readPlistFile(dir.path().string()), FileError);  // a folder

  // The text alone is as long as the limit, and the tags around it add 32 bytes. The XML is well
  // formed, so size is the only reason to refuse it.
  std::string big = "<plist><string>" + std::string(kMaxPlistBytes, 'a') + "</string></plist>";
  testing::writeFile(dir / "big.plist", big);
  // A FileError here means that the size was refused as a matter of the file, not reported as a
  // fault in its contents.
  EXPECT_THROW(readPlistFile((dir / "big.plist").string()), FileError);
}

}  // namespace
}  // namespace feedsmith
