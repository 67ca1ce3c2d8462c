// The time stamp in archive file names.
#pragma once

#include <string>

#include "platform/clock/local_time.h"

// `time` as YYMMDD-hhmm: two-digit year, month, day, a hyphen, 24-hour
// hour and minute, e.g. 260607-0905.
std::string archiveStamp(const clock_time::LocalTime& time);
