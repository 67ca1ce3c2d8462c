// Wall-clock time in the process's local zone (TZ, else /etc/localtime,
// UTC when neither can be loaded). The zone is looked up once per process.
#pragma once

#include <cstdint>
#include <ctime>

namespace clock_time {

struct LocalTime {
  int year, month, day;         // month 1..12, day 1..31
  int hour, minute, second;     // 24-hour clock
  int millisecond;              // truncated, never rounded
  int32_t utcOffsetSeconds;     // east of UTC is positive
};

// The local time of `instant`.
LocalTime toLocal(const timespec& instant);

// The local time now.
LocalTime localNow();

}  // namespace clock_time
