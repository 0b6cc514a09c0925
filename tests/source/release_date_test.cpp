// Release dates: the instant each accepted form stands for, why a date-only
// attempt failed, and the rendering of an instant in the local time zone.
#include "source/release_date.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "build_settings.h"
#include "fixtures/test_dir.h"

namespace feedsmith {
namespace {

using namespace std::chrono;

// Sets TZ for the length of one test and puts the old value back.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    const char* old = getenv("TZ");
    if (old != nullptr) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Points FEEDSMITH_LOG at a file for one test.
class CapturedLog {
 public:
  CapturedLog() { setenv("FEEDSMITH_LOG", (dir_ / "log").c_str(), 1); }
  ~CapturedLog() { unsetenv("FEEDSMITH_LOG"); }
  std::string text() const {
    std::error_code ec;
    return std::filesystem::exists(dir_ / "log", ec) ? testing::readFile(dir_ / "log") : "";
  }

 private:
  testing::TestDir dir_;
};

Instant utc(int y, unsigned m, unsigned d, int h, int min, int s) {
  return Instant(sys_days(year{y} / month{m} / day{d})) + hours(h) + minutes(min) + seconds(s);
}

TEST(ParseReleaseDate, EachDesignatorGivesTheSameInstant) {
  const struct {
    const char* text;
    Instant instant;
  } cases[] = {
      {"2024-05-01T13:45:10Z", utc(2024, 5, 1, 13, 45, 10)},
      {"2024-05-01T15:45:10+02:00", utc(2024, 5, 1, 13, 45, 10)},
      {"2024-05-01T06:45:10-07:00", utc(2024, 5, 1, 13, 45, 10)},
      {"2024-05-01T19:15:10+0530", utc(2024, 5, 1, 13, 45, 10)},
      {"2024-05-01T00:30:00+01:00", utc(2024, 4, 30, 23, 30, 0)},  // crosses midnight backwards
      {"2024-05-01", utc(2024, 5, 1, 0, 0, 0)},                    // date-only means midnight UTC
      {"2024-02-29", utc(2024, 2, 29, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome<Instant> parsed = parseReleaseDate(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.failure();
    EXPECT_EQ(parsed.value(), c.instant);
    EXPECT_TRUE(parsed.failure().empty());
  }
}

TEST(ParseReleaseDate, ReportsWhyTheDateOnlyAttemptFailed) {
  EXPECT_EQ(parseReleaseDate("01/05/2024").failure(), "\"01/05/2024\" is not a date of the form yyyy-MM-dd.");
  // A time without a zone is read (see readReleaseDate), but it is no instant every reader agrees on.
  EXPECT_EQ(parseReleaseDate("2024-05-01T13:45:10").failure(),
            "\"2024-05-01T13:45:10\" has a time without a zone or without seconds.");
  EXPECT_EQ(parseReleaseDate("2024-05-01 13:45:10Z").failure(),
            "\"2024-05-01 13:45:10Z\" is not a date of the form yyyy-MM-dd or yyyy-MM-dd'T'HH:mm:ssZ.");
  EXPECT_EQ(parseReleaseDate("2024-02-30").failure(), "\"2024-02-30\" is not a day of the calendar.");
  EXPECT_FALSE(parseReleaseDate("2024-02-30").ok());
}

TEST(FormatReleaseDate, RendersTheLocalTimeWithItsOffset) {
  const Instant moment = utc(2024, 5, 1, 11, 45, 10);
  const struct {
    const char* zone;
    const char* text;
  } cases[] = {
      {"UTC0", "2024-05-01T11:45:10Z"},
      {"Europe/Berlin", "2024-05-01T13:45:10+02:00"},  // summer time
      {"America/Los_Angeles", "2024-05-01T04:45:10-07:00"},
      {"Asia/Kolkata", "2024-05-01T17:15:10+05:30"},
      {"Pacific/Chatham", "2024-05-02T00:30:10+12:45"},
      {"America/St_Johns", "2024-05-01T09:15:10-02:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    LocalZone zone(c.zone);
    std::string text = formatReleaseDate(moment);
    EXPECT_EQ(text, c.text);
    // What we write is always a date we read back as the same instant.
    Outcome<Instant> readBack = parseReleaseDate(text);
    ASSERT_TRUE(readBack.ok()) << readBack.failure();
    EXPECT_EQ(readBack.value(), moment);
  }
  LocalZone winter("Europe/Berlin");
  EXPECT_EQ(formatReleaseDate(utc(2024, 1, 15, 8, 0, 0)), "2024-01-15T09:00:00+01:00");
}

TEST(FormatReleaseDate, WritesUtcWhenTheZoneHasNoIsoOffset) {
  // TZ takes offsets ISO 8601 cannot write: a full day or more, or seconds.
  const Instant moment = utc(2024, 5, 1, 11, 45, 10);
  const struct {
    const char* zone;
    const char* offset;
  } cases[] = {
      {"XYZ+24", "-24:00:00"},
      {"ABC-24:59:59", "+24:59:59"},
      {"ABC-05:30:30", "+05:30:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    LocalZone zone(c.zone);
    CapturedLog log;
    EXPECT_EQ(formatReleaseDate(moment), "2024-05-01T11:45:10Z");
    EXPECT_NE(log.text().find("The local time zone's offset " + std::string(c.offset) +
                              " is not an ISO 8601 offset; the date is written in UTC.\n"),
              std::string::npos)
        << log.text();
  }
  // The largest offset that can be written stays local.
  LocalZone edge("ABC-23:59");
  EXPECT_EQ(formatReleaseDate(moment), "2024-05-02T11:44:10+23:59");
}

TEST(ShortDateTime, UsesTheLocalZoneAndATwelveHourClock) {
  LocalZone zone("Europe/Berlin");
  EXPECT_EQ(shortDateTime(utc(2024, 5, 1, 11, 45, 10)), "5/1/24, 1:45 PM");
  EXPECT_EQ(shortDateTime(utc(2024, 12, 24, 23, 5, 0)), "12/25/24, 12:05 AM");
}

TEST(ResolveVersionDate, KeepsAParsableTextAsTypedAndLogsIt) {
  LocalZone zone("Europe/Berlin");
  const Instant now = utc(2024, 5, 1, 11, 45, 10);
  const std::string subsystem = settings::kLogSubsystem;
  const struct {
    std::optional<std::string> option;
    std::string date;
    std::string logged;  // the end of the one line logged, or empty when nothing is logged
  } cases[] = {
      {std::nullopt, "2024-05-01T13:45:10+02:00", ""},
      {"2024-05-01", "2024-05-01", " debug " + subsystem + " [Main] Parsed date from provided string: 5/1/24, 2:00 AM"},
      {"2024-05-01T13:45:10-07:00", "2024-05-01T13:45:10-07:00",
       " [Main] Parsed date from provided string: 5/1/24, 10:45 PM"},
      // Only a text that skipped the option check can get here; the import goes on with the current moment.
      {"01/05/2024", "2024-05-01T13:45:10+02:00",
       " error " + subsystem +
           " [Main] Failed to parse date 01/05/2024. \"01/05/2024\" is not a date of the "
           "form yyyy-MM-dd."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option.value_or("(absent)"));
    CapturedLog log;
    EXPECT_EQ(resolveVersionDate(c.option, now), c.date);
    std::string text = log.text();
    if (c.logged.empty()) {
      EXPECT_EQ(text, "");
    } else {
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
      EXPECT_EQ(text.substr(text.size() - c.logged.size() - 1), c.logged + "\n");
    }
  }
}

}  // namespace
}  // namespace feedsmith
