// The requirement decompiler: known programs, every opcode, precedence, markers and damage.
#include "formats/signature/requirements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/macho_builder.h"

namespace feedsmith {
namespace {

namespace match = testing::match;
namespace req = testing::req;
using testing::RequirementExpr;

// Turns two digits at a time into one byte, so "fade" gives 0xfa, 0xde. Writing the bound as i + 1
// < size() keeps an empty string from wrapping around, and leaves out a last digit without a
// partner.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::string decompile(const std::string& blob) {
  std::vector<std::uint8_t> bytes = testing::toBytes(blob);
  return decompileRequirements(bytes);
}
// Wraps the expression as a single requirement and not as a set, so the text that comes back has
// no "designated => " in front.
std::string decompile(const RequirementExpr& expr) { return decompile(testing::requirementBlob(expr)); }

const char* const kJaneDoe = "Apple Development: Jane Doe (AB12CD34EF)";

// Blobs assembled by hand from the format's description, word by word.
TEST(Requirements, DecompilesKnownPrograms) {
  struct Case {
    const char* name;
    const char* hex;
    const char* text;
  };
  // The first three programs are compared by position with the fixture builder after the loop, so
  // new cases belong behind them. The "or inside and" case shows both sides of precedence: the or
  // gets parentheses under the outer and, while the and inside that or needs none.
  const Case cases[] = {
      {"Developer ID set (a real signature's layout)",
       "fade0c01000000a4000000010000000300000014fade0c0000000090000000010000000600000002000000046465"
       "6e6f00000006"
       "0000000f000000060000000e000000010000000a2a864886f763640602060000000000000000000600"
       "00000e000000000000000a2a864886f7636406010d0000000000000000000b000000000000000a7375626a6563742e"
       "4f550000000000010000000a3248344b424634333642"
       "0000",
       "designated => identifier \"deno\" and anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] "
       "/* exists */ and certificate leaf[field.1.2.840.113635.100.6.1.13] /* exists */ and certificate "
       "leaf[subject.OU-\"2H4KBF436B\"]"},
      {"iOS development",
       "fade0c00000000980000000100000006000000020000000f636f6d2e6578616d706c652e61707000000000060000000f00000006"
       "0000000b000000000000000a7375626a6563742e434e000000000001000000284170706c6520446576656c6f706d656e743a204a"
       "616e6520446f65202841423132434433344546290000000e000000010000000a2a864886f76364060201000000000000",
       "identifier \"com.example.app\" and anchor apple generic and certificate leaf[subject.CN-\"Apple Development: "
       "Jane Doe (AB12CD34EF)\"] and certificate 1[field.1.2.840.113635.100.6.2.1] /* exists */"},
      {"App Store re-signed",
       "fade0c000000004c00000001000000060000000f000000060000000e000000000000000a2a864886f76364060103000000000000"
       "000000020000000f636f6d2e6578616d706c652e61707000",
       "anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.3] /* exists */ and identifier "
       "\"com.example.app\""},
      {"or inside and",
       "fade0c000000008000000001000000060000000f000000070000000e000000000000000a2a864886f76364060109000000000000"
       "000000060000000e000000010000000a2a864886f763640602060000000000000000000b000000000000000a7375626a6563742e"
       "4f550000000000010000000a54385241384e453342370000",
       "anchor apple generic and (certificate leaf[field.1.2.840.113635.100.6.1.9] /* exists */ or certificate "
       "1[field.1.2.840.113635.100.6.2.6] /* exists */ and certificate leaf[subject.OU-\"T8RA8NE3B7\"])"},
      {"not of and", "fade0c00000000240000000100000009000000060000000f000000020000000161000000",
       "! (anchor apple generic and identifier \"a\")"},
      {"reserved words, leading digits, empty text and UTF-8 are all quoted values",
       "fade0c000000006800000001000000060000000200000006616e63686f720000000000060000000200000006396c6976657300"
       "000000000600000002000000000000000b000000000000000a7375626a6563742e434e000000000001000000054a6f73c3a9000000",
       "identifier \"anchor\" and identifier \"9lives\" and identifier \"\" and certificate leaf[subject.CN-\"José\"]"},
      {"root certificate hash",
       "fade0c00000000480000000100000006000000020000000f636f6d2e6578616d706c652e6170700000000004ffffffff000000140001"
       "02030405060708090a0b0c0d0e0f10111213",
       "identifier \"com.example.app\" and certificate root = H\"000102030405060708090a0b0c0d0e0f10111213\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = fromHex(c.hex);
    EXPECT_EQ(decompileRequirements(bytes), c.text);
  }
  // The fixture builder writes exactly these bytes for the designated requirements it offers.
  EXPECT_EQ(testing::toBytes(testing::requirementBlob(testing::developmentRequirement("com.example.app", kJaneDoe))),
            fromHex(cases[1].hex));
  EXPECT_EQ(testing::toBytes(testing::requirementBlob(testing::appStoreRequirement("com.example.app"))),
            fromHex(cases[2].hex));
  // Case 0 is a whole set, unlike the two compared above, so the expression is wrapped as a set's
  // designated entry first.
  EXPECT_EQ(testing::toBytes(testing::designatedRequirementSet(testing::developerIdRequirement("deno", "2H4KBF436B"))),
            fromHex(cases[0].hex));
}

TEST(Requirements, WritesTypicalDesignatedRequirements) {
  struct Case {
    const char* name;
    RequirementExpr expr;
    const char* text;
  };
  // The text follows the order of the program: the development requirement gives its identifier
  // first, the App Store one last. In "\xb1\x65z" the e is written as an escape because a hex
  // escape takes in every hex digit after it, so "\xb1ez" would be read as \xb1e.
  const Case cases[] = {
      {"development", testing::developmentRequirement("com.example.app", kJaneDoe),
       "designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Development: Jane Doe (AB12CD34EF)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */"},
      {"legacy development name, non-ASCII",
       testing::developmentRequirement("org.example.Caf\xc3\xa9",
                                       "iPhone Developer: Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z (E6L876QFM6)"),
       "designated => identifier \"org.example.Café\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"iPhone Developer: José Núñez (E6L876QFM6)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */"},
      {"distribution",
       testing::distributionRequirement("com.example.app", "Apple Distribution: Example Inc (TEAMID1234)"),
       "designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Distribution: Example Inc (TEAMID1234)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */"},
      {"App Store", testing::appStoreRequirement("com.example.app"),
       "designated => anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.3] /* exists */ and "
       "identifier \"com.example.app\""},
      {"Developer ID", testing::developerIdRequirement("sentry-cli-Darwin-universal", "97JCY7859U"),
       "designated => identifier \"sentry-cli-Darwin-universal\" and anchor apple generic and certificate "
       "1[field.1.2.840.113635.100.6.2.6] /* exists */ and certificate leaf[field.1.2.840.113635.100.6.1.13] /* "
       "exists */ and certificate leaf[subject.OU-\"97JCY7859U\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decompile(testing::designatedRequirementSet(c.expr)), c.text);
  }
}

TEST(Requirements, DecodesEveryOpcode) {
  // No zero byte may appear here: the string is built from a C literal, and a zero would end it
  // early.
  const std::string hash20 = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14";
  const std::string oid = "1.2.840.113635.100.6.1.2";
  struct Case {
    RequirementExpr expr;
    const char* text;
  };
  // Certificate positions read as leaf and root for the two named constants and as plain numbers
  // otherwise, negative ones included. A hash is written at whatever length it has, so two bytes
  // give H"abcd". The date counts seconds from 2001-01-01 UTC: 576374400 is 6671 days, which is
  // 2019-04-08. In the last case, 0x80000015 without its top bit is 0x15.
  const Case cases[] = {
      {req::never(), "never"},
      {req::always(), "always"},
      {req::identifier("com.example.app"), "identifier \"com.example.app\""},
      {req::appleAnchor(), "anchor apple"},
      {req::anchorHash(req::kLeaf, hash20), "certificate leaf = H\"0102030405060708090a0b0c0d0e0f1011121314\""},
      {req::anchorHash(2, "\xab\xcd"), "certificate 2 = H\"abcd\""},
      {req::infoKeyValue("CFBundleVersion", "1.0"), "info[CFBundleVersion] = \"1.0\""},
      {req::cdHash(hash20), "cdhash H\"0102030405060708090a0b0c0d0e0f1011121314\""},
      {req::infoKeyField("CFBundleShortVersionString", match::greaterOrEqual("2.1")),
       "info[CFBundleShortVersionString] >= \"2.1\""},
      {req::certField(-2, "subject.O", match::equal("Example Inc")), "certificate -2[subject.O-\"Example Inc\"]"},
      {req::trustedCert(1), "certificate 1 trusted"},
      {req::trustedCerts(), "anchor trusted"},
      {req::certGeneric(req::kRoot, oid, match::exists()),
       "certificate root[field.1.2.840.113635.100.6.1.2] /* exists */"},
      {req::appleGenericAnchor(), "anchor apple generic"},
      {req::entitlementField("com.apple.security.app-sandbox", match::equal("true")),
       "entitlement[\"com.apple.security.app-sandbox\"] = \"true\""},
      {req::certPolicy(req::kLeaf, oid, match::exists()),
       "certificate leaf[policy.1.2.840.113635.100.6.1.2] /* exists */"},
      {req::namedAnchor("beta"), "anchor apple \"beta\""},
      {req::namedCode("com.example.group"), "(\"com.example.group\")"},
      {req::platform(2), "platform = 2"},
      {req::notarized(), "notarized"},
      {req::certFieldDate(req::kLeaf, oid, match::on(576374400)),
       "certificate leaf[timestamp.1.2.840.113635.100.6.1.2-<2019-04-08 00:00:00 +0000>]"},
      {req::legacyDeveloperId(), "legacy"},
      // Flag bits are masked off before dispatching.
      {req::opcode(0x80000015), "notarized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decompile(c.expr), c.text);
  }
}

TEST(Requirements, PlacesEveryMatchOperation) {
  struct Case {
    testing::RequirementMatch m;
    const char* certificate;  // how certificate leaf[subject.CN ...] reads
    const char* entitlement;  // how entitlement[key ...] reads
  };
  // For a certificate the operation goes inside the brackets and equality is a hyphen; for an
  // entitlement it follows them and equality is "=". The exists and absent marks stay outside in
  // both. The star stands on the open side: "v"* for a beginning, *"v" for an ending.
  const Case cases[] = {
      {match::exists(), "[subject.CN] /* exists */", "[key] /* exists */"},
      {match::equal("v"), "[subject.CN-\"v\"]", "[key] = \"v\""},
      {match::contains("v"), "[subject.CN ~ \"v\"]", "[key] ~ \"v\""},
      {match::beginsWith("v"), "[subject.CN-\"v\"*]", "[key] = \"v\"*"},
      {match::endsWith("v"), "[subject.CN-*\"v\"]", "[key] = *\"v\""},
      {match::lessThan("2"), "[subject.CN < \"2\"]", "[key] < \"2\""},
      {match::greaterThan("2"), "[subject.CN > \"2\"]", "[key] > \"2\""},
      {match::lessOrEqual("2"), "[subject.CN <= \"2\"]", "[key] <= \"2\""},
      {match::greaterOrEqual("2"), "[subject.CN >= \"2\"]", "[key] >= \"2\""},
      {match::on(0), "[subject.CN-<2001-01-01 00:00:00 +0000>]", "[key] = <2001-01-01 00:00:00 +0000>"},
      {match::before(-86400), "[subject.CN < <2000-12-31 00:00:00 +0000>]", "[key] < <2000-12-31 00:00:00 +0000>"},
      {match::after(3661), "[subject.CN > <2001-01-01 01:01:01 +0000>]", "[key] > <2001-01-01 01:01:01 +0000>"},
      {match::on(-26481600), "[subject.CN-<2000-02-29 12:00:00 +0000>]", "[key] = <2000-02-29 12:00:00 +0000>"},
      {match::onOrBefore(3129235199), "[subject.CN <= <2100-02-28 23:59:59 +0000>]",
       "[key] <= <2100-02-28 23:59:59 +0000>"},
      {match::onOrAfter(3129235200), "[subject.CN >= <2100-03-01 00:00:00 +0000>]",
       "[key] >= <2100-03-01 00:00:00 +0000>"},
      {match::absent(), "[subject.CN] absent", "[key] absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificate);
    EXPECT_EQ(decompile(req::certField(req::kLeaf, "subject.CN", c.m)),
              std::string("certificate leaf") + c.certificate);
    EXPECT_EQ(decompile(req::entitlementField("key", c.m)), std::string("entitlement") + c.entitlement);
  }
}

TEST(Requirements, ParenthesizesByPrecedence) {
  const RequirementExpr a = req::identifier("a"), b = req::identifier("b"), c = req::identifier("c");
  struct Case {
    RequirementExpr expr;
    const char* text;
  };
  // Binding runs from "!" (tightest) through and to or. A child gets parentheses only where it
  // binds more loosely than its parent: and(or(a, b), c) needs them, or(and(a, b), c) does not.
  // The left-nested and and the right-nested or both print flat.
  const Case cases[] = {
      {req::andOf(req::andOf(a, b), c), "identifier \"a\" and identifier \"b\" and identifier \"c\""},
      {req::orOf(a, req::orOf(b, c)), "identifier \"a\" or identifier \"b\" or identifier \"c\""},
      {req::andOf(req::orOf(a, b), c), "(identifier \"a\" or identifier \"b\") and identifier \"c\""},
      {req::orOf(req::andOf(a, b), c), "identifier \"a\" and identifier \"b\" or identifier \"c\""},
      {req::notOf(req::orOf(a, b)), "! (identifier \"a\" or identifier \"b\")"},
      {req::notOf(req::notOf(a)), "! ! identifier \"a\""},
      {req::andOf(req::notOf(a), b), "! identifier \"a\" and identifier \"b\""},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    EXPECT_EQ(decompile(each.expr), each.text);
  }
}

TEST(Requirements, QuotesValuesAndKeysSafely) {
  using namespace std::string_literals;
  // The expected text is a std::string because one value holds a zero byte, and a comparison
  // through const char* would stop there.
  struct Case {
    RequirementExpr expr;
    std::string text;
  };
  // Each byte that is not valid UTF-8 turns into its own U+FFFD (ef bf bd), so ff fe gives two.
  // That literal is split before "byte" because b is a hex digit and would join the escape. Keys
  // are quoted when they equal a word of the language such as leaf, start with a digit, or contain
  // a hyphen or a non-ASCII letter; a dot alone, as in subject.CN, does not call for it.
  const Case cases[] = {
      {req::identifier("say \"hi\" \\ bye"), "identifier \"say \\\"hi\\\" \\\\ bye\""},
      {req::identifier("bad\xff\xfe"
                       "byte"),
       "identifier \"bad\xef\xbf\xbd\xef\xbf\xbd"
       "byte\""},
      {req::identifier("nul\0inside"s), "identifier \"nul\0inside\""s},
      {req::infoKeyValue("leaf", "x"), "info[\"leaf\"] = \"x\""},
      {req::infoKeyValue("9key", "x"), "info[\"9key\"] = \"x\""},
      {req::infoKeyValue("Kl\xc3\xa9", "x"), "info[\"Klé\"] = \"x\""},
      {req::certField(req::kLeaf, "subject.C-O", match::equal("x")), "certificate leaf[\"subject.C-O\"-\"x\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decompile(c.expr), c.text);
  }
}

TEST(Requirements, EndsTheTextAtAnUnknownOpcode) {
  const RequirementExpr a = req::identifier("a");
  struct Case {
    const char* name;
    std::string blob;
    const char* text;
  };
  // 99 is 0x63. Without a flag the decoder cannot tell how many operand bytes follow, so the text
  // ends there, even within an open bracket. Flag 0x80000000 makes the expression read as never,
  // and 0x40000000 drops it in favour of the next expression; in both cases its data is stepped
  // over and decoding goes on. In a set, the library entry after the stopped one is still written.
  const Case cases[] = {
      {"unknown opcode", testing::requirementBlob(req::andOf(a, req::opcode(99))),
       "identifier \"a\" and /* unknown opcode 99, decoding stopped */"},
      {"unknown match operation",
       testing::requirementBlob(req::certField(req::kLeaf, "subject.CN", match::raw(42, "x"))),
       "certificate leaf[subject.CN/* unknown match operation 42, decoding stopped */"},
      {"unknown opcode flagged false", testing::requirementBlob(req::andOf(req::opcode(0x80000063, "ab"), a)),
       "never /* unknown opcode 99 */ and identifier \"a\""},
      {"unknown opcode flagged skip",
       testing::requirementBlob(
           req::andOf(a, RequirementExpr{req::opcode(0x40000063, "abcde").code + req::always().code})),
       "identifier \"a\" and always"},
      {"only that entry of a set stops",
       testing::requirementSet(
           {{3, testing::requirementBlob(req::opcode(77))}, {4, testing::requirementBlob(req::identifier("lib"))}}),
       "designated => /* unknown opcode 77, decoding stopped */\nlibrary => identifier \"lib\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decompile(c.blob), c.text);
  }
}

TEST(Requirements, WritesEverySetEntryWithItsKind) {
  // Entries come out in index order, one per line, with no newline after the last. Both entries of
  // type 3 appear, so duplicates are not merged. Type 9 has no name and is written as its number,
  // and the requirement of kind 2 yields a remark instead of failing the whole set.
  const std::string blob = testing::requirementSet({
      {1, testing::requirementBlob(req::appleAnchor())},
      {2, testing::requirementBlob(req::always())},
      {3, testing::requirementBlob(req::identifier("d"))},
      {4, testing::requirementBlob(req::never())},
      {5, testing::requirementBlob(req::notarized())},
      {9, testing::requirementBlob(req::legacyDeveloperId())},
      {3, testing::requirementBlob(req::always(), 2)},
  });
  EXPECT_EQ(decompile(blob),
            "host => anchor apple\nguest => always\ndesignated => identifier \"d\"\nlibrary => never\n"
            "plugin => notarized\n/*unknown type*/ 9 => legacy\ndesignated => /* requirement kind 2 is not decoded */");
  // A set with no entries is valid and gives empty text, unlike input with no bytes at all, which
  // RefusesDamagedBlobs expects to throw.
  EXPECT_EQ(decompile(testing::requirementSet({})), "");
  // Bytes after the top-level expression are not part of it.
  EXPECT_EQ(decompile(RequirementExpr{req::always().code + req::never().code}), "always");
}

TEST(Requirements, RefusesDamagedBlobs) {
  // An undamaged requirement: magic at 0, length at 4, kind at 8, opcode at 12 and the
  // identifier's data length at 16. The cases below overwrite words at those offsets.
  const std::string good = testing::requirementBlob(req::identifier("com.example.app"));
  // Takes the blob by value, so the original stays intact for the next case. Four big-endian bytes
  // replace four existing ones, so the blob keeps its size and only the chosen field is false.
  auto withWord = [](std::string blob, std::size_t at, std::uint32_t value) {
    return blob.replace(at, 4, testing::be32(value));
  };
  std::string deepAnd;
  // Each round writes an and with always as its left operand; the next and becomes the right
  // operand, and the last always closes the chain. The program is complete, so only its depth can
  // be the reason to refuse it. Recursion this deep without a cap could exhaust the stack.
  for (int i = 0; i < 20000; ++i) deepAnd += testing::be32(6) + testing::be32(1);
  deepAnd += testing::be32(1);

  // A requirement header takes 12 bytes, hence 8 is too short. 0xFFFFFFFF rounded up to a multiple
  // of four in 32 bits wraps to 0, so padding must not hide such a length. In the OIDs, 0x86
  // announces another byte that never comes, and nine ff and a 7f carry ten groups of 7 bits, 70
  // in all. The set's only entry has its offset at 16 and the index ends at 20, so 12 points back
  // into the index; word 24 is the length of the entry's requirement.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"neither a set nor a requirement", testing::blob(0xFADE0C02, "xxxxxxxx")},
      {"requirement length below its header", withWord(good, 4, 8)},
      {"requirement length past the bytes", withWord(good, 4, 4096)},
      {"data length past the end", withWord(good, 16, 0x1000)},
      {"data length near 2^32", withWord(good, 16, 0xFFFFFFFF)},
      {"expression cut short", testing::requirementBlob(RequirementExpr{testing::be32(6) + req::always().code})},
      {"operand missing", testing::requirementBlob(RequirementExpr{testing::be32(2)})},
      {"empty OID", testing::requirementBlob(RequirementExpr{testing::be32(14) + testing::be32(0) +
                                                             testing::dataOperand("") + match::exists().code})},
      {"truncated OID",
       testing::requirementBlob(RequirementExpr{testing::be32(14) + testing::be32(0) +
                                                testing::dataOperand("\x2a\x86") + match::exists().code})},
      {"OID arc wider than 64 bits",
       testing::requirementBlob(RequirementExpr{testing::be32(14) + testing::be32(0) +
                                                testing::dataOperand("\x2a\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f") +
                                                match::exists().code})},
      {"20,000 nested nots", testing::requirementBlob(req::nestedNot(20000))},
      {"20,000 nested ands", testing::requirementBlob(RequirementExpr{deepAnd})},
      {"set count larger than the set", withWord(testing::designatedRequirementSet(req::always()), 8, 0x10000000)},
      {"set length past the bytes", withWord(testing::designatedRequirementSet(req::always()), 4, 4096)},
      {"set entry inside the index", withWord(testing::designatedRequirementSet(req::always()), 16, 12)},
      {"set entry past the set", withWord(testing::designatedRequirementSet(req::always()), 16, 0x7FFFFFFF)},
      {"set entry of a requirement longer than the set",
       withWord(testing::designatedRequirementSet(req::always()), 24, 0x100)},
  };
  for (const auto& [name, blob] : cases) {
    SCOPED_TRACE(name);
    // Only FormatError counts: another exception type, or text returned for damaged input, fails
    // the case.
    EXPECT_THROW(decompile(blob), FormatError);
  }
  // Just inside the cap still decodes.
  EXPECT_NO_THROW(decompile(req::nestedNot(kMaxRequirementDepth)));
}

}  // namespace
}  // namespace feedsmith
