#include "base/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace strelvane {
namespace {

using namespace std::chrono;

// Runs the test in a zone and gives the process its own back afterwards.
class LocalTimes : public ::testing::Test {
 protected:
  ~LocalTimes() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_ =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

const sys_time<nanoseconds> kAt =
    sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7} + nanoseconds{120'000'000};

TEST_F(LocalTimes, RFC3339WithTheZonesOffset) {
  Zone("UTC0");
  EXPECT_EQ(LocalRFC3339(kAt, true), "2026-03-04T05:06:07.12Z");
  EXPECT_EQ(LocalRFC3339(kAt, false), "2026-03-04T05:06:07Z");
  EXPECT_EQ(LocalRFC3339(sys_days{year{2026} / 3 / 4}, true), "2026-03-04T00:00:00Z");
  // Before 1970 the second is the one the instant falls in.
  EXPECT_EQ(
      LocalRFC3339(sys_days{year{1969} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + 250ms, true),
      "1969-12-31T23:59:59.25Z");
  Zone("JST-9");
  EXPECT_EQ(LocalRFC3339(kAt, false), "2026-03-04T14:06:07+09:00");
  Zone("XYZ+3:30");
  EXPECT_EQ(LocalRFC3339(kAt, true), "2026-03-04T01:36:07.12-03:30");
}

TEST_F(LocalTimes, ShortFormsInTheLocalZone) {
  // Late evening in Japan is the next day: the day and month move with it.
  const auto lateUTC = sys_days{year{2026} / 12 / 31} + hours{20} + minutes{5};
  struct Case {
    const char* tz;
    LocalForm form;
    sys_time<nanoseconds> at;
    const char* want;
  } cases[] = {
      {"UTC0", LocalForm::kMonthDay, kAt, "03/04"},
      {"UTC0", LocalForm::kMonthDayTime, kAt, "03/04 05:06"},
      {"UTC0", LocalForm::kDateTime, kAt, "2026-03-04 05:06"},
      {"UTC0", LocalForm::kDateTimeZone, kAt, "2026-03-04 05:06 UTC"},
      {"JST-9", LocalForm::kMonthDay, lateUTC, "01/01"},
      {"JST-9", LocalForm::kMonthDayTime, lateUTC, "01/01 05:05"},
      {"JST-9", LocalForm::kDateTime, lateUTC, "2027-01-01 05:05"},
      {"JST-9", LocalForm::kDateTimeZone, lateUTC, "2027-01-01 05:05 JST"},
      {"XYZ+3:30", LocalForm::kDateTimeZone, kAt, "2026-03-04 01:36 XYZ"},
      // A name too long for an abbreviation gives way to the offset.
      {"LONGNAME-9", LocalForm::kDateTimeZone, lateUTC, "2027-01-01 05:05 UTC+9"},
      {"LONGNAME+3:30", LocalForm::kDateTimeZone, kAt, "2026-03-04 01:36 UTC-3:30"},
      {"LONGNAME0", LocalForm::kDateTimeZone, kAt, "2026-03-04 05:06 UTC"},
  };
  for (const Case& c : cases) {
    Zone(c.tz);
    EXPECT_EQ(LocalTime(time_point_cast<system_clock::duration>(c.at), c.form), c.want) << c.tz;
  }
}

}  // namespace
}  // namespace strelvane
