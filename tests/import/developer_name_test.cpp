// The signer's name read from requirement text: the cleaning and the greedy pattern.
#include "import/developer_name.h"

#include <gtest/gtest.h>

namespace feedsmith {
namespace {

TEST(DeveloperName, CertificateNamePatternOnCleanedText) {
  const std::pair<const char*, const char*> cases[] = {
      {"designated => identifier \"com.x\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Distribution: Jane Doe (AB12CD34EF)\"] and certificate 1[field.1.2.840] exists",
       "Jane Doe"},
      {"subject.CN-Distribution: Jane Doe (AB12CD34EF)", "Jane Doe"},
      // Designated requirements as the decompiler writes them for each kind of signature.
      {"designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Development: Jane Doe (AB12CD34EF)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */",
       "Jane Doe"},
      {"designated => identifier \"org.example.Caf\xc3\xa9\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"iPhone Developer: Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z (E6L876QFM6)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */",
       "Jos\xc3\xa9 N\xc3\xba\xc3\xb1\x65z"},
      {"designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Distribution: Example Inc (TEAMID1234)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */",
       "Example Inc"},
      {"designated => anchor apple generic and identifier \"com.example.app\" and (certificate "
       "leaf[subject.CN-\"Apple Distribution: Example Inc (TEAMID1234)\"] or certificate "
       "leaf[field.1.2.840.113635.100.6.1.9] /* exists */)",
       "Example Inc"},
      {"designated => identifier \"com.example.app\" and anchor apple generic and certificate "
       "leaf[subject.CN-\"Apple Development: Jane Doe (AB12CD34EF)\"] and certificate "
       "1[field.1.2.840.113635.100.6.2.1] /* exists */\nlibrary => identifier \"com.example.kit\"",
       "Jane Doe"},
      // App Store and Developer ID signatures name no common name.
      {"designated => anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.3] /* exists */ and "
       "identifier \"com.example.app\"",
       ""},
      {"designated => identifier \"sentry-cli-Darwin-universal\" and anchor apple generic and certificate "
       "1[field.1.2.840.113635.100.6.2.6] /* exists */ and certificate leaf[field.1.2.840.113635.100.6.1.13] /* "
       "exists */ and certificate leaf[subject.OU-\"97JCY7859U\"]",
       ""},
      // Greedy: the name runs to the last " (" that still has a ")" after it.
      {"subject.CN-X: Jane Doe (AB12) and (Q)", "Jane Doe (AB12) and"},
      {"leaf[subject.CN] = \"Apple Development: Jane Doe (AB12CD34EF)\"", ""},
      {"subject.CN-\"Apple Development: Jane Doe\"", ""},
      {"", ""},
  };
  for (auto [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(developerNameFromRequirements(cleanRequirementText(text)), expected);
  }
}

TEST(DeveloperName, CleaningKeepsLettersPunctuationAndSpacesOnly) {
  EXPECT_EQ(cleanRequirementText("a = b <c> | $d ^ ~e + f"), "a  b c  d  e  f");
  EXPECT_EQ(cleanRequirementText("Jos\xC3\xA9\tN\xC3\xBA\xC3\xB1\x65z (X)-\"/:*"), "Jos\xC3\xA9\tN\xC3\xBA\xC3\xB1\x65z (X)-\"/:*");
  // A line break inside the name joins its halves.
  EXPECT_EQ(developerNameFromRequirements(cleanRequirementText("subject.CN-\"Apple Development: Ja\nne Doe (AB12)\"")),
            "Jane Doe");
  EXPECT_EQ(cleanRequirementText("a\r\n\x01\x7f" "b"), "ab");
}

}  // namespace
}  // namespace feedsmith
