// The three value checks accept and refuse exactly the texts they should, and
// an accepted text comes back exactly as typed.
#include "source/value_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "source/release_date.h"
#include "util/errors.h"

namespace feedsmith {
namespace {

struct Case {
  std::string text;
  bool accepted;
};

void expectCheck(std::string (*check)(std::string_view), const Case& c, const std::string& refusal) {
  SCOPED_TRACE("text: '" + c.text + "'");
  if (c.accepted) {
    EXPECT_EQ(check(c.text), c.text);
    return;
  }
  try {
    check(c.text);
    ADD_FAILURE() << "accepted";
  } catch (const ValidationError& error) {
    EXPECT_EQ(error.what(), refusal);
  }
}

TEST(URLCheck, AcceptsURIReferencesAndRefusesWhatTheReaderRefuses) {
  const Case cases[] = {
      {"https://example.com/icon.png", true},
      {"example", true},  // a relative reference
      {"../images/a.png?size=2#top", true},
      {"//cdn.example.com/x", true},
      {"mailto:someone@example.com", true},
      {"http://[::1]:8080/", true},
      {"https://example.com/a%20b", true},
      {"", false},
      {"https://example.com/a b", false},  // a space is not percent-encoded for the user
      {" https://example.com", false},
      {"https://example.com/%zz", false},  // a broken percent escape
      {"http://[::1/", false},
      {"https://example.com/\xC3\xA9", false},  // non-ASCII must be percent-encoded
      {"a\"b", false},
  };
  for (const Case& c : cases) expectCheck(checkURL, c, "URL is in an invalid format.");
}

TEST(TintCheck, OnlyTheFirstCharacterAndTheCountDecide) {
  const Case cases[] = {
      {"FF0000", true},
      {"#ff0000", true},
      {"#abc", true},
      {"'#FFAA00'", true},  // quotes are trimmed like the '#'
      {"  00ff00 ", true},
      {"80FF0000", true},
      {"FFFFFFFF", true},
      {"F0000Z", true},  // six characters that start with a hexadecimal digit
      {"F F", true},     // a space inside counts as a character
      {"0zzzzzzz", true},
      {"\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6", false},  // full-width F is a letter but not a hexadecimal digit
      {"", false},
      {"#", false},
      {"FF00", false},
      {"FF00000", false},
      {"GGGGGG", false},
      {"#F-F-F0", true},  // punctuation inside the text stays and counts
      {"#-FF00", false},  // '#' and '-' are both trimmed, leaving four characters
      {"F\xCC\x81"
       "F",
       false},  // F + combining acute, then F: two characters, the first not a hex digit
      {"FF\xCC\x81"
       "F",
       true},                 // F, F + acute, F: three characters that start with F
      {"AB\xCC\x81", false},  // trailing mark is kept (M is not trimmed): two characters
  };
  for (const Case& c : cases) expectCheck(checkTintColor, c, "Tint color must be a valid RGB hexadecimal value.");
}

TEST(DateCheck, AcceptsBothFormsAndRefusesEverythingElse) {
  const Case cases[] = {
      {"2024-05-01", true},
      {"2024-05-01T13:45:10Z", true},
      {"2024-05-01T13:45:10-07:00", true},
      {"2024-05-01T13:45:10+02:00", true},
      {"2024-05-01T13:45:10+0530", true},
      {"2024-02-29", true},  // a leap day
      {"2024-05-01T23:59:59Z", true},
      {"2024-05-01T13:45:10", false},  // no designator
      {"01/05/2024", false},
      {"", false},
      {"2024-5-1", false},
      {"2024-05-01 13:45:10Z", false},
      {"2024-05-01T13:45Z", false},
      {"2024-05-01T13:45:10.123Z", false},  // no fractional seconds
      {"2024-05-01T13:45:10z", false},
      {"2024-05-01T13:45:10+02", false},
      {"2024-05-01T13:45:10+2:00", false},
      {"2024-02-30", false},  // no such day
      {"2023-02-29", false},
      {"2024-13-01", false},
      {"2024-00-10", false},
      {"2024-05-01T24:00:00Z", false},
      {"2024-05-01T12:60:00Z", false},
      {"2024-05-01T12:00:60Z", false},
      {"2024-05-01T12:00:00+24:00", false},
      {"2024-05-01T12:00:00+01:60", false},
      {" 2024-05-01", false},
      {"2024-05-01\n", false},
      {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01", false},  // Arabic-Indic digits are not ASCII digits
  };
  for (const Case& c : cases)
    expectCheck(checkReleaseDate, c,
                "Date must be provided in valid ISO 8601 format (yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ).");
}

TEST(IdentifierCheck, AcceptsReverseDNSTextOfTwoLabelsOrMore) {
  const Case cases[] = {
      {"com.example.apps", true}, {"io.github.jane-doe", true}, {"A1.b2", true}, {"com.example.my-source.v2", true},
      {"apps", false},            {"", false},                  {".com.example", false}, {"com.example.", false},
      {"com..example", false},    {"com.example apps", false},  {"com.exämple", false},  {"com_example.apps", false},
  };
  for (const Case& c : cases) expectCheck(checkIdentifier, c, kInvalidIdentifierMessage);
}

}  // namespace
}  // namespace feedsmith
