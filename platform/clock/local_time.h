// Wall-clock time in the process's local zone. The zone comes from TZ (empty
// or "UTC": UTC; "/path": that zone file; any other value, with an optional
// leading ':': a zone of the system's database, under $TZDIR or
// /usr/share/zoneinfo), else from /etc/localtime; a zone that cannot be
// loaded gives UTC. The zone is looked up once per process, at first use.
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

// The local time of `instant` (a CLOCK_REALTIME value).
LocalTime toLocal(const timespec& instant);

// The CLOCK_REALTIME reading that localNow() converts. Tests bracket a time
// stamp with it: std::time() may read a coarse clock that lags it by a tick.
timespec realtimeNow();

// The local time now.
LocalTime localNow();

// Looks the zone up again from the current environment. Only for tests that
// change TZ within one process; the program never calls it.
void reloadZone();

}  // namespace clock_time
