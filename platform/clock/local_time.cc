/*
 * Converts a realtime instant to calendar fields and a UTC offset. The first conversion decides,
 * under a mutex, between UTC and the system zone; later ones read that cached answer without
 * locking until a reload replaces it. The C library's local conversion is used only when the zone
 * file it would load has proved to be one; otherwise the fields are plain UTC.
 */
#include "platform/clock/local_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace clock_time {
namespace {

enum class Zone { Unknown, Utc, System };

std::mutex zoneMutex;
std::atomic<Zone> zone{Zone::Unknown};

bool isZoneFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4];
  // A directory can be opened read-only, but reading it fails, so it is refused here, as is a file
  // shorter than four bytes.
  const ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return n == 4 && std::memcmp(magic, "TZif", 4) == 0;
}

// Decides between UTC and the zone file that the C library loads from the
// same environment. Values the C library would also accept as POSIX rule
// strings (such as "XYZ-2") name no zone file here and so give UTC.
Zone lookUp() {
  std::string file;
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) {
    file = "/etc/localtime";
  } else {
    std::string_view name = tz;
    // One colon is dropped: ":Asia/Kolkata" becomes "Asia/Kolkata", while ":" alone leaves an
    // empty name and gives UTC.
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    if (name.empty() || name == "UTC") return Zone::Utc;
    if (name[0] == '/') {
      file = name;
    } else {
      const char* dir = std::getenv("TZDIR");
      file = (dir != nullptr && *dir != '\0') ? dir : "/usr/share/zoneinfo";
      file.append("/").append(name);
    }
  }
  // POSIX does not require localtime_r to read TZ itself, so tzset() has to run before System is
  // reported.
  if (!isZoneFile(file)) return Zone::Utc;
  ::tzset();
  return Zone::System;
}

Zone currentZone() {
  Zone z = zone.load(std::memory_order_acquire);
  if (z != Zone::Unknown) return z;
  std::lock_guard<std::mutex> lock(zoneMutex);
  // Another thread may have finished the lookup while this one waited for the mutex.
  z = zone.load(std::memory_order_relaxed);
  if (z == Zone::Unknown) {
    z = lookUp();
    zone.store(z, std::memory_order_release);
  }
  return z;
}

}  // namespace

LocalTime toLocal(const timespec& instant) {
  std::tm tm{};
  long offset = 0;
  if (currentZone() == Zone::System && ::localtime_r(&instant.tv_sec, &tm) != nullptr) {
    offset = tm.tm_gmtoff;
  } else {
    ::gmtime_r(&instant.tv_sec, &tm);
  }
  // std::tm counts years from 1900 and months from 0. The integer division truncates: 70,900,000
  // ns gives 70 ms.
  return LocalTime{tm.tm_year + 1900,
                   tm.tm_mon + 1,
                   tm.tm_mday,
                   tm.tm_hour,
                   tm.tm_min,
                   tm.tm_sec,
                   static_cast<int>(instant.tv_nsec / 1000000),
                   static_cast<int32_t>(offset)};
}

timespec realtimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

LocalTime localNow() { return toLocal(realtimeNow()); }

void reloadZone() {
  std::lock_guard<std::mutex> lock(zoneMutex);
  zone.store(lookUp(), std::memory_order_release);
}

}  // namespace clock_time
