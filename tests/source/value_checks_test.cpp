// The three value rules judge exactly the texts they should, the option checks
// refuse what they call an error, and an accepted text comes back exactly as typed.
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

// Each rule's verdict on a text, and the option check that follows it: an error is refused, the rest kept as typed.
struct Verdicts {
  std::string text;
  Verdict verdict;
};

void expectRule(Judgement (*rule)(std::string_view), std::string (*check)(std::string_view), const Verdicts& c,
                const std::string& refusal) {
  SCOPED_TRACE("text: '" + c.text + "'");
  EXPECT_EQ(rule(c.text).verdict, c.verdict);
  EXPECT_EQ(rule(c.text).verdict == Verdict::warning, !rule(c.text).reason.empty());
  expectCheck(check, {c.text, c.verdict != Verdict::error}, refusal);
}

constexpr Verdict fine = Verdict::fine, warning = Verdict::warning, error = Verdict::error;

TEST(AddressRule, OnlyAbsoluteHttpAddressesWithAHostPass) {
  const Verdicts cases[] = {
      {"https://example.com/icon.png", fine},
      {"HTTPS://example.com", fine},
      {"https://[::1]:8080/", fine},
      {"https://example.com/a%20b?x=1#top", fine},
      {"http://example.com/Notes.ipa", warning},  // plain http
      {"http://127.0.0.1:8080/App.ipa", fine},    // this machine's own server
      {"http://localhost/App.ipa", fine},
      {"example", error},  // relative references cannot be resolved by a client
      {"acme.example", error},
      {"ipa/CalSmoke.ipa", error},
      {"../images/a.png", error},
      {"//cdn.example.com/x", error},
      {"mailto:someone@example.com", error},
      {"ftp://example.com/a.ipa", error},
      {"https:///Notes.ipa", error},  // no host
      {"", error},
      {"https://example.com/a b", error},
      {" https://example.com", error},
      {"https://example.com/%zz", error},
      {"http://[::1/", error},
      {"https://example.com/\xC3\xA9", error},  // non-ASCII must be percent-encoded
  };
  for (const Verdicts& c : cases)
    expectRule(judgeAddress, checkURL, c, "needs an absolute http or https address, such as https://acme.example");
}

TEST(TintRule, SixDigitsPassThreeAndEightWarnTheRestFail) {
  const Verdicts cases[] = {
      {"FF0000", fine},
      {"#ff0000", fine},
      {"#5B3CC4", fine},
      {"#abc", warning},
      {"abc", warning},
      {"80FF0000", warning},
      {"#FFFFFFFF", warning},
      {"'#ff0000'", error},  // quotes are part of what would be stored
      {"  00ff00 ", error},
      {"12345G", error},
      {"GGGGGG", error},
      {"F0000Z", error},
      {"##ff0000", error},
      {"#", error},
      {"", error},
      {"FF00", error},
      {"FF00000", error},
      {"\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6", error},  // full-width F is not a hexadecimal digit
  };
  for (const Verdicts& c : cases) expectRule(judgeTintColor, checkTintColor, c, kInvalidTintColorMessage);
}

TEST(DateRule, WhatClientsReadPassesAndATimeWithoutZoneOrSecondsWarns) {
  const Verdicts cases[] = {
      {"2024-05-01", fine},
      {"2024-05-01T13:45:10Z", fine},
      {"2024-05-01T13:45:10-07:00", fine},
      {"2024-05-01T13:45:10+0530", fine},
      {"2024-05-01T13:27:15.000Z", fine},  // fractional seconds
      {"2024-05-01T13:27:15.123456+02:00", fine},
      {"2023-2-17", fine},  // unpadded month and day
      {"2024-02-29", fine},
      {"2024-05-01T13:45:10", warning},  // no zone
      {"2024-05-01T13:45Z", warning},    // no seconds
      {"2024-05-01T13:45", warning},
      {"01/05/2024", error},
      {"", error},
      {"yesterday", error},
      {"2024-05-01 13:45:10Z", error},
      {"2024-05-01T13:45:10.Z", error},
      {"2024-05-01T13:45:10z", error},
      {"2024-05-01T13:45:10+02", error},
      {"2024-02-30", error},
      {"2023-02-29", error},
      {"2024-13-01", error},
      {"2024-005-01", error},
      {"2024-05-01T24:00:00Z", error},
      {"2024-05-01T12:00:60Z", error},
      {"2024-05-01T12:00:00+24:00", error},
      {" 2024-05-01", error},
      {"2024-05-01\n", error},
      {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01", error},  // Arabic-Indic digits are not ASCII digits
  };
  for (const Verdicts& c : cases) expectRule(judgeReleaseDate, checkReleaseDate, c, kInvalidReleaseDateMessage);
}

TEST(IdentifierCheck, AcceptsReverseDNSTextOfTwoLabelsOrMore) {
  const Case cases[] = {
      {"com.example.apps", true},
      {"io.github.jane-doe", true},
      {"A1.b2", true},
      {"com.example.my-source.v2", true},
      {"apps", false},
      {"", false},
      {".com.example", false},
      {"com.example.", false},
      {"com..example", false},
      {"com.example apps", false},
      {"com.exämple", false},
      {"com_example.apps", false},
  };
  for (const Case& c : cases) expectCheck(checkIdentifier, c, kInvalidIdentifierMessage);
}

}  // namespace
}  // namespace feedsmith
