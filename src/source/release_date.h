// Release dates: the ISO 8601 forms clients read, the option check, the
// rendering of an instant in the local time zone, and the date a new version
// entry gets.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/outcome.h"

namespace feedsmith {

using Instant = std::chrono::sys_seconds;

struct ReleaseDateReading {
  Instant instant;
  bool zoneless = false;  // a time without zone or seconds, taken as UTC
};

// Date-only (UTC midnight), or the full form (yyyy-MM-ddTHH:mm:ss, a fraction
// allowed, with Z, +HH:MM, -HH:MM or +HHMM); also a time without zone or
// seconds, marked zoneless. A failure says why.
Outcome<ReleaseDateReading> readReleaseDate(std::string_view text);
// The same, refusing zoneless times: an instant every reader agrees on.
Outcome<Instant> parseReleaseDate(std::string_view text);
// The text unchanged when it parses; throws ValidationError with the ISO 8601 message otherwise.
std::string validateReleaseDate(std::string_view text);
// The full form in the local time zone: 2024-05-01T13:45:10+02:00, or ...Z on UTC
// and in a zone whose offset ISO 8601 cannot write (past 23:59, or with seconds),
// which is logged.
std::string formatReleaseDate(Instant instant);
// The short numeric local date and time used in the debug message.
std::string shortDateTime(Instant instant);

// The `date` of a newly built version entry: the option's text exactly as given
// when it parses (logged at debug level), else `now` in the full local form
// (an unparsable text is logged as an error and never fails the import).
std::string resolveVersionDate(const std::optional<std::string>& versionDate, Instant now);
// The same with the current moment.
std::string resolveVersionDate(const std::optional<std::string>& versionDate);

}  // namespace feedsmith
