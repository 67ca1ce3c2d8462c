#include "platform/clock/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace clock_time {
namespace {

constexpr time_t k20261231T2330Z = 1798759800;

// Sets TZ (or unsets it) for one test and looks the zone up again; the
// environment and zone of the process are restored at the end.
class ZoneTest : public testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    reloadZone();
  }

  static void useZone(const char* tz) {
    if (tz) {
      setenv("TZ", tz, 1);
    } else {
      unsetenv("TZ");
    }
    reloadZone();
  }

  static LocalTime at(time_t seconds, long nanos = 0) { return toLocal(timespec{seconds, nanos}); }

 private:
  std::optional<std::string> saved_ =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

std::string describe(const LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d %+d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond, t.utcOffsetSeconds);
  return buf;
}

TEST_F(ZoneTest, ZoneFromTz) {
  struct Case {
    const char* tz;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"UTC", "2026-12-31 23:30:00.000 +0"},
      {"", "2026-12-31 23:30:00.000 +0"},
      {"Etc/GMT-1", "2027-01-01 00:30:00.000 +3600"},   // one hour east
      {"Europe/Paris", "2027-01-01 00:30:00.000 +3600"},
      {"America/New_York", "2026-12-31 18:30:00.000 -18000"},
      {"/usr/share/zoneinfo/Asia/Kolkata", "2027-01-01 05:00:00.000 +19800"},
      {":Asia/Kolkata", "2027-01-01 05:00:00.000 +19800"},
      // Not loadable as a zone: UTC, also for a POSIX rule string.
      {"No/Such_Zone", "2026-12-31 23:30:00.000 +0"},
      {"XYZ-2", "2026-12-31 23:30:00.000 +0"},
      {"/nonexistent/zone", "2026-12-31 23:30:00.000 +0"},
      {"/etc/passwd", "2026-12-31 23:30:00.000 +0"},
      {"/usr/share/zoneinfo", "2026-12-31 23:30:00.000 +0"},  // a directory
  };
  for (const Case& c : cases) {
    useZone(c.tz);
    EXPECT_EQ(describe(at(k20261231T2330Z)), c.want) << "TZ=" << c.tz;
  }
}

TEST_F(ZoneTest, ZoneIsLookedUpOnce) {
  useZone("UTC");
  EXPECT_EQ(at(k20261231T2330Z).utcOffsetSeconds, 0);
  setenv("TZ", "Asia/Kolkata", 1);
  EXPECT_EQ(at(k20261231T2330Z).utcOffsetSeconds, 0);

  useZone("Europe/Paris");
  EXPECT_EQ(at(k20261231T2330Z).utcOffsetSeconds, 3600);
  setenv("TZ", "Asia/Kolkata", 1);
  EXPECT_EQ(at(k20261231T2330Z).utcOffsetSeconds, 3600);
}

TEST_F(ZoneTest, SummerTimeAndMilliseconds) {
  useZone("Europe/Paris");
  // 2026-06-08T07:05:03.0709Z, two hours east in summer.
  EXPECT_EQ(describe(at(1780902303, 70'900'000)), "2026-06-08 09:05:03.070 +7200");
  EXPECT_EQ(describe(at(1780902303, 999'999'999)), "2026-06-08 09:05:03.999 +7200");
}

TEST_F(ZoneTest, LocalNowReadsTheRealtimeClock) {
  useZone("Etc/GMT-1");
  // Retry until no second boundary falls between the two readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const time_t before = realtimeNow().tv_sec;
    const LocalTime now = localNow();
    if (realtimeNow().tv_sec != before) continue;
    const LocalTime want = at(before);
    EXPECT_EQ(describe(now).substr(0, 19), describe(want).substr(0, 19));
    EXPECT_EQ(now.utcOffsetSeconds, 3600);
    return;
  }
  FAIL() << "the clock kept crossing second boundaries";
}

}  // namespace
}  // namespace clock_time
