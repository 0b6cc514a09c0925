// Fuzz target: the checks of option values (addresses, tint colours, release dates).
//
// Each check must agree with the rule it is built on, return the text
// exactly as typed when it accepts, and refuse only with a ValidationError.
// A date that parses is also rendered both ways, as the log does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "source/release_date.h"
#include "source/value_checks.h"
#include "util/errors.h"

namespace {

// The check's result: the text it returned, or nothing when it refused.
template <typename Check>
std::optional<std::string> accepted(Check check, std::string_view text) {
  try {
    return check(text);
  } catch (const feedsmith::ValidationError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = feedsmith::fuzz::asText(data, size);

  using feedsmith::Verdict;
  std::optional<std::string> url = accepted(feedsmith::checkURL, text);
  const Verdict address = feedsmith::judgeAddress(text).verdict;
  FUZZ_CHECK(url.has_value() == (address != Verdict::error), "the URL check disagrees with the address rule");
  FUZZ_CHECK(address == Verdict::error || feedsmith::isValidURLReference(text), "an accepted address is no URI");
  FUZZ_CHECK(!url || *url == text, "the URL check changed the text");

  std::optional<std::string> tint = accepted(feedsmith::checkTintColor, text);
  FUZZ_CHECK(tint.has_value() == (feedsmith::judgeTintColor(text).verdict != Verdict::error),
             "the tint check disagrees with the colour rule");
  FUZZ_CHECK(!tint || *tint == text, "the tint check changed the text");

  feedsmith::Outcome<feedsmith::ReleaseDateReading> parsed = feedsmith::readReleaseDate(text);
  std::optional<std::string> date = accepted(feedsmith::checkReleaseDate, text);
  FUZZ_CHECK(date.has_value() == parsed.ok(), "the date check disagrees with the parser");
  FUZZ_CHECK(!date || *date == text, "the date check changed the text");
  FUZZ_CHECK(!parsed.ok() || feedsmith::parseReleaseDate(text).ok() != parsed.value().zoneless,
             "a zoneless date is an instant all readers agree on");
  if (parsed.ok()) {
    feedsmith::formatReleaseDate(parsed.value().instant);
    feedsmith::shortDateTime(parsed.value().instant);
  }
  return 0;
}
