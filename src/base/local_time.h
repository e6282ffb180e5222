// Local wall-clock times as the screens, the history and the log files write
// them. The one place that turns a time into the local zone's fields.
#pragma once

#include <chrono>
#include <string>

namespace strelvane {

// The short shapes of a local time on screen and in the agent's log.
enum class LocalForm {
  kMonthDay,      // "03/04"
  kMonthDayTime,  // "03/04 05:06"
  kDateTime,      // "2026-03-04 05:06"
  kDateTimeZone,  // "2026-03-04 05:06 UTC": the zone's abbreviation, or its
                  // offset ("UTC+9") where the system names zones in full
};

std::string LocalTime(std::chrono::system_clock::time_point t, LocalForm form);

// RFC 3339 in the local zone: "Z" for a zero offset, else "+hh:mm"/"-hh:mm".
// With `fraction`, up to nine fraction digits with the trailing zeros dropped
// (none for a whole second); without, whole seconds.
std::string LocalRFC3339(std::chrono::system_clock::time_point t, bool fraction);

}  // namespace strelvane
