// The DER entitlements reader: every value type, long lengths, and what it refuses.
#include "formats/signature/der_entitlements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fixtures/macho_builder.h"

namespace feedsmith {
namespace {

// Feeds DER bytes to the entitlements decoder and checks the dictionary or the refusal that comes
// back. Input comes from the fixture encoder, from hex strings, or from elements put together by
// hand where the encoder would not produce the wanted shape. Good input is checked for values and
// key order, and bad input for a FormatError. Two tests cover input that is odd but accepted:
// repeated keys in a huge dictionary, and text that is not UTF-8.
PlistDictionary decode(const std::string& der) {
  std::vector<std::uint8_t> bytes = testing::toBytes(der);
  return decodeDerEntitlements(bytes);
}

PlistValue text(const std::string& s) { return PlistValue{s}; }

// The keys go in unsorted and are expected back sorted, so the round trip covers order as well as
// values.
TEST(DerEntitlements, DecodesEveryValueTypeInKeyOrder) {
  PlistDictionary nested;
  nested.set("inner", PlistValue{true});
  PlistDictionary entitlements;
  entitlements.set("keychain-access-groups", PlistValue{PlistArray{text("T1.com.example"), text("T1.shared")}});
  entitlements.set("get-task-allow", PlistValue{false});
  entitlements.set("com.apple.developer.team-identifier", text("T1"));
  // The value -128 is the lowest that fits in one byte, so -129 takes two, FF 7F, and the reader
  // must extend the sign from the first of them.
  entitlements.set("negative", PlistValue{std::int64_t{-129}});
  // Needs five bytes, so a reader that gathered integers in 32 bits would lose the top one.
  entitlements.set("large", PlistValue{std::int64_t{0x123456789A}});
  entitlements.set("blob", PlistValue{PlistData{0x00, 0xff, 0x10}});
  entitlements.set("nested", PlistValue{nested});
  entitlements.set("empty", PlistValue{PlistArray{}});
  entitlements.set("long", text(std::string(300, 'x')));  // a two-byte long-form length

  PlistDictionary out = decode(testing::entitlementsDer(entitlements));
  std::vector<std::string> keys;
  for (const auto& entry : out.entries()) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"blob", "com.apple.developer.team-identifier", "empty", "get-task-allow",
                                            "keychain-access-groups", "large", "long", "negative", "nested"}));
  EXPECT_EQ(out.string("com.apple.developer.team-identifier"), "T1");
  ASSERT_TRUE(out.find("get-task-allow")->asBool());
  EXPECT_FALSE(*out.find("get-task-allow")->asBool());
  // std::get throws if the variant holds another type, so this checks that the value was decoded
  // as an integer as well as its number.
  EXPECT_EQ(std::get<std::int64_t>(out.find("negative")->value), -129);
  EXPECT_EQ(std::get<std::int64_t>(out.find("large")->value), 0x123456789A);
  EXPECT_EQ(std::get<PlistData>(out.find("blob")->value), (PlistData{0x00, 0xff, 0x10}));
  const PlistArray* groups = out.find("keychain-access-groups")->asArray();
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ(*(*groups)[1].asString(), "T1.shared");
  EXPECT_TRUE(out.find("empty")->asArray()->empty());
  EXPECT_EQ(out.string("long")->size(), 300u);
  ASSERT_TRUE(out.find("nested")->asDictionary());
  EXPECT_TRUE(*out.find("nested")->asDictionary()->find("inner")->asBool());
}

// Takes two digits at a time. An odd digit at the end is dropped silently, so the strings passed
// in need an even length.
std::string fromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(DerEntitlements, ReadsRealSignersBytes) {
  // A blob with a version and an empty dictionary is valid and gives an empty result, not an
  // error.
  EXPECT_TRUE(decode(fromHex("7005020101b000")).empty());
  // The DER blob body of a Developer ID-signed macOS executable: five hardened-runtime exceptions.
  PlistDictionary real = decode(fromHex(
      "7082011d020101b0820116303b0c36636f6d2e6170706c652e73656375726974792e63732e616c6c6f772d64796c642d656e7669726f"
      "6e6d656e742d7661726961626c65730101ff30240c1f636f6d2e6170706c652e73656375726974792e63732e616c6c6f772d6a697401"
      "01ff303b0c36636f6d2e6170706c652e73656375726974792e63732e616c6c6f772d756e7369676e65642d65786563757461626c652d"
      "6d656d6f72790101ff303d0c38636f6d2e6170706c652e73656375726974792e63732e64697361626c652d65786563757461626c652d"
      "706167652d70726f74656374696f6e0101ff30350c30636f6d2e6170706c652e73656375726974792e63732e64697361626c652d6c69"
      "62726172792d76616c69646174696f6e0101ff"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : real.entries()) {
    keys.push_back(key);
    EXPECT_TRUE(value.asBool() && *value.asBool()) << key;
  }
  // The expected order is the order of the entries in the blob, which is also sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"com.apple.security.cs.allow-dyld-environment-variables",
                                            "com.apple.security.cs.allow-jit",
                                            "com.apple.security.cs.allow-unsigned-executable-memory",
                                            "com.apple.security.cs.disable-executable-page-protection",
                                            "com.apple.security.cs.disable-library-validation"}));
}

// A hostile blob can hold a dictionary of half a million keys; reading it must
// stay linear (key-by-key insertion took hours on a blob of the size we accept).
TEST(DerEntitlements, ReadsAHugeDictionaryAndKeepsARepeatedKeyInItsFirstPlace) {
  using testing::derElement;
  const int count = 500'000;
  std::string content;
  for (int i = 0; i < count; ++i) {
    // The text is one letter, six digits and a NUL, so 8 of the 16 bytes are used. Zero padding
    // makes text order match number order: k000009 comes before k000010.
    char key[16];
    std::snprintf(key, sizeof key, "k%06d", i);
    content += derElement(0x30, derElement(0x0C, key) + derElement(0x01, "\xff"));
  }
  // Repeats the first key with the value false. The one-byte string is spelled out because the
  // literal "\0" would convert to an empty string, giving a boolean with no content.
  content += derElement(0x30, derElement(0x0C, "k000000") + derElement(0x01, std::string(1, '\0')));
  PlistDictionary out = decode(derElement(0x70, derElement(0x02, "\x01") + derElement(0xB0, content)));
  // The repeated key adds no entry: 500,001 were encoded and 500,000 remain. The checks below show
  // that it keeps its first position but takes the later value, as true has become false.
  ASSERT_EQ(out.size(), std::size_t(count));
  EXPECT_EQ(out.entries().front().first, "k000000");
  EXPECT_FALSE(*out.entries().front().second.asBool());
  EXPECT_EQ(out.entries().back().first, "k499999");
}

TEST(DerEntitlements, ReplacesBytesThatAreNotUtf8) {
  using testing::derElement;
  // FF and FE cannot occur in UTF-8, so each becomes one replacement character. In the value, C3
  // announces a second byte that is not there, which also gives one replacement. The text is
  // repaired and the entry kept, not refused.
  PlistDictionary out = decode(derElement(
      0x70, derElement(0x02, "\x01") +
                derElement(0xB0, derElement(0x30, derElement(0x0C, "bad\xFF\xFEkey") + derElement(0x0C, "v\xC3")))));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.entries()[0].first, "bad\uFFFD\uFFFDkey");
  EXPECT_EQ(*out.entries()[0].second.asString(), "v\uFFFD");
}

TEST(DerEntitlements, RefusesWhatIsOutsideTheSubset) {
  using testing::derElement;
  // Supplies a valid outer element and version, so a refusal can be put down to the dictionary
  // content passed in.
  auto wrap = [](const std::string& dictionaryContent) {
    return derElement(0x70, derElement(0x02, "\x01") + derElement(0xB0, dictionaryContent));
  };
  // The key is encoded here, but the value is appended as raw bytes. Cases can thus pass a
  // malformed element, or two elements where one belongs.
  auto entry = [](const std::string& key, const std::string& value) {
    return derElement(0x30, derElement(0x0C, key) + value);
  };
  std::string deep = derElement(0x01, "\xff");
  // Each pass wraps the previous result in one more sequence, giving a hundred arrays around a
  // single boolean. Reading must stop at a depth limit instead of recursing as far as the input
  // asks.
  for (int i = 0; i < 100; ++i) deep = derElement(0x30, deep);

  // In the outer length cases, 80 gives no length at all, and 85 announces five length bytes even
  // though the value they spell is just 7. A dictionary length of 09 promises nine bytes where
  // none are left. Nine integer bytes are refused although they are all zero, so the width counts
  // and not the value.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"wrong outer tag", fromHex("3005020101b000")},
      {"unknown format version", fromHex("7005020102b000")},
      {"no dictionary", fromHex("7003020101")},
      {"indefinite length", fromHex("7080020101b00000000000")},
      {"length wider than four bytes", fromHex("70850000000007020101b000")},
      {"length past its parent", fromHex("7005020101b009")},
      {"high tag number", wrap(entry("k", fromHex("1f810100")))},
      {"key that is not text", wrap(derElement(0x30, derElement(0x04, "k") + derElement(0x01, "\xff")))},
      {"entry that is not a sequence", wrap(derElement(0x31, derElement(0x0C, "k") + derElement(0x01, "\xff")))},
      {"entry without a value", wrap(derElement(0x30, derElement(0x0C, "k")))},
      {"entry with three elements", wrap(entry("k", fromHex("0101ff010100")))},
      {"boolean of two bytes", wrap(entry("k", fromHex("0102ffff")))},
      {"empty integer", wrap(entry("k", fromHex("0200")))},
      {"integer of nine bytes", wrap(entry("k", fromHex("0209010000000000000000")))},
      {"unknown value type (REAL)", wrap(entry("k", fromHex("090100")))},
      {"arrays nested a hundred deep", wrap(entry("k", deep))},
  };
  for (const auto& [name, der] : cases) {
    SCOPED_TRACE(name);
    // Checks the error type alone, so the wording of the refusals can change freely.
    EXPECT_THROW(decode(der), FormatError);
  }
}

}  // namespace
}  // namespace feedsmith
