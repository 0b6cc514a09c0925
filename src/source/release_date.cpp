// Release dates in the ISO 8601 forms clients read, and the rendering of an
// instant in the local time zone.
//
// The full form is yyyy-MM-ddTHH:mm:ss, optionally with a fraction of a second,
// followed by Z, +HH:MM, -HH:MM or +HHMM; the date-only form is yyyy-MM-dd and
// means midnight UTC. Month and day may be unpadded. A time without zone or
// seconds is read too, as UTC, and marked, since clients read it in their own
// zone or not at all. Everything is read digit by digit, and dates or times
// that do not exist (February 30th, hour 24) are refused.
#include "source/release_date.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "source/value_checks.h"
#include "util/diagnostic_log.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

using namespace std::chrono;

// The number written by `count` ASCII digits at `at`, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// y-M-d at the start of `text`: four digits of year, one or two of month and
// day (some sources leave them unpadded, and clients read that); where it ends
// in `end`. Nothing when the shape is wrong or the day does not exist.
std::optional<sys_days> calendarDay(std::string_view text, bool& shapeOK, std::size_t& end) {
  auto number = [&](std::size_t& at, std::size_t least, std::size_t most) {
    std::size_t begin = at;
    int value = 0;
    while (at < text.size() && at - begin < most && text[at] >= '0' && text[at] <= '9')
      value = value * 10 + (text[at++] - '0');
    return at - begin >= least ? value : -1;
  };
  std::size_t at = 0;
  int y = number(at, 4, 4);
  shapeOK = y >= 0 && at < text.size() && text[at] == '-';
  if (!shapeOK) return std::nullopt;
  ++at;
  int m = number(at, 1, 2);
  shapeOK = m >= 0 && at < text.size() && text[at] == '-';
  if (!shapeOK) return std::nullopt;
  ++at;
  int d = number(at, 1, 2);
  shapeOK = d >= 0;
  if (!shapeOK) return std::nullopt;
  end = at;
  year_month_day day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
  if (!day.ok()) return std::nullopt;
  return sys_days(day);
}

// The offset east of UTC written at `at` to the end of `text`: Z, ±HH:MM or ±HHMM.
std::optional<seconds> zoneOffset(std::string_view text, std::size_t at) {
  std::string_view zone = text.substr(at);
  if (zone == "Z") return seconds(0);
  if (zone.size() != 6 && zone.size() != 5) return std::nullopt;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  int hours = digitsAt(zone, 1, 2);
  std::size_t minutesAt = 3;
  if (zone.size() == 6) {
    if (zone[3] != ':') return std::nullopt;
    minutesAt = 4;
  }
  int minutes = digitsAt(zone, minutesAt, 2);
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  seconds offset = hours * 1h + minutes * 1min;
  return zone[0] == '-' ? -offset : offset;
}

// The time after the day: THH:mm, then :ss with an optional fraction, then the
// zone; without zone or seconds the reading is zoneless (and taken as UTC).
std::optional<ReleaseDateReading> readTime(std::string_view text, sys_days day, std::size_t at) {
  if (at + 6 > text.size() || text[at] != 'T' || text[at + 3] != ':') return std::nullopt;
  int h = digitsAt(text, at + 1, 2), m = digitsAt(text, at + 4, 2), s = 0;
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  at += 6;
  bool withSeconds = false;
  if (at < text.size() && text[at] == ':') {
    s = digitsAt(text, at + 1, 2);
    if (s < 0 || s > 59) return std::nullopt;
    withSeconds = true;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      std::size_t digits = ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == digits) return std::nullopt;
    }
  }
  Instant local = Instant(day) + hours(h) + minutes(m) + seconds(s);
  if (at == text.size()) return ReleaseDateReading{local, true};
  std::optional<seconds> offset = zoneOffset(text, at);
  if (!offset) return std::nullopt;
  // The written time is local to its offset; subtracting the offset gives UTC.
  return ReleaseDateReading{local - *offset, !withSeconds};
}

// The largest offset an ISO 8601 date can carry: 23:59.
constexpr long kLargestOffsetSeconds = 23 * 3600 + 59 * 60;

bool localTime(Instant instant, tm& parts) {
  time_t t = static_cast<time_t>(instant.time_since_epoch().count());
  return localtime_r(&t, &parts) != nullptr;
}

}  // namespace

Outcome<ReleaseDateReading> readReleaseDate(std::string_view text) {
  bool shapeOK = false;
  std::size_t end = 0;
  std::optional<sys_days> day = calendarDay(text, shapeOK, end);
  if (!shapeOK) return Failure{"\"" + std::string(text) + "\" is not a date of the form yyyy-MM-dd."};
  if (end == text.size()) {
    if (!day) return Failure{"\"" + std::string(text) + "\" is not a day of the calendar."};
    return ReleaseDateReading{Instant(*day), false};
  }
  std::optional<ReleaseDateReading> reading = day ? readTime(text, *day, end) : std::nullopt;
  if (!reading) {
    if (!day && text[end] == 'T') return Failure{"\"" + std::string(text) + "\" is not a day of the calendar."};
    return Failure{"\"" + std::string(text) + "\" is not a date of the form yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ."};
  }
  return *reading;
}

Outcome<Instant> parseReleaseDate(std::string_view text) {
  Outcome<ReleaseDateReading> reading = readReleaseDate(text);
  if (!reading.ok()) return Failure{reading.failure()};
  if (reading.value().zoneless)
    return Failure{"\"" + std::string(text) + "\" has a time without a zone or without seconds."};
  return reading.value().instant;
}

std::string validateReleaseDate(std::string_view text) {
  if (!parseReleaseDate(text).ok()) throw ValidationError(kInvalidReleaseDateMessage);
  return std::string(text);
}

std::string formatReleaseDate(Instant instant) {
  tm parts{};
  const time_t t = static_cast<time_t>(instant.time_since_epoch().count());
  // Out of the C library's range: fall back to UTC, which is always a correct rendering.
  if (!localTime(instant, parts)) gmtime_r(&t, &parts);
  long offset = parts.tm_gmtoff;
  // TZ may set any offset up to 24:59:59 and with seconds; ISO 8601 writes whole
  // minutes up to 23:59, and a date written otherwise is one no reader takes.
  if (std::labs(offset) > kLargestOffsetSeconds || offset % 60 != 0) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%c%02ld:%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 3600,
                  (std::labs(offset) % 3600) / 60, std::labs(offset) % 60);
    logDebug(logFormat("The local time zone's offset %{public}s is not an ISO 8601 offset; the date is written in UTC.",
                       {shown}));
    gmtime_r(&t, &parts);
    offset = 0;
  }
  char buffer[64];
  std::size_t n = strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
  std::string out(buffer, n);
  if (offset == 0) return out + "Z";
  long magnitude = std::labs(offset);
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                (magnitude % 3600) / 60);
  return out + buffer;
}

std::string shortDateTime(Instant instant) {
  tm parts{};
  if (!localTime(instant, parts)) return formatReleaseDate(instant);
  int hour12 = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d/%d/%02d, %d:%02d %s", parts.tm_mon + 1, parts.tm_mday,
                std::abs(parts.tm_year + 1900) % 100, hour12, parts.tm_min, parts.tm_hour < 12 ? "AM" : "PM");
  return buffer;
}

std::string resolveVersionDate(const std::optional<std::string>& versionDate, Instant now) {
  std::string date = formatReleaseDate(now);
  if (!versionDate) return date;
  Outcome<ReleaseDateReading> parsed = readReleaseDate(*versionDate);
  if (!parsed.ok()) {
    logError(logFormat("Failed to parse date %{public}s. %{public}s", {*versionDate, parsed.failure()}));
    return date;
  }
  logDebug(logFormat("Parsed date from provided string: %{public}s", {shortDateTime(parsed.value().instant)}));
  return *versionDate;  // as typed: a date-only text stays date-only, an offset stays as written
}

std::string resolveVersionDate(const std::optional<std::string>& versionDate) {
  return resolveVersionDate(versionDate, std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

}  // namespace feedsmith
