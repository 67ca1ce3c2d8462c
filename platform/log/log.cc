/*
 * Builds each record as one complete line in memory and hands it to the descriptor with a single
 * write. The descriptor and the minimum level are process-wide atomics set by install; log tests
 * them first, then stamps the time, formats and writes. Formatting touches no shared state, so
 * only the write is done under the lock.
 */
#include "platform/log/log.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/text/quote.h"

namespace logging {
namespace {

// Negative means not installed, and enabled() then refuses every level.
std::atomic<int> outputFd{-1};
std::atomic<int> minLevel{static_cast<int>(Level::Info)};
std::mutex writeMutex;

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

// 2026-06-08T09:05:03.070+02:00, or ...070Z at offset zero.
void appendTimestamp(std::string& out, const clock_time::LocalTime& t) {
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                        t.minute, t.second, t.millisecond);
  out.append(buf, static_cast<std::size_t>(n));
  if (t.utcOffsetSeconds == 0) {
    out.push_back('Z');
    return;
  }
  // The sign is printed separately, so the split works on the absolute value: -12600 s gives 210
  // minutes, shown as -03:30.
  const int32_t minutes = std::abs(t.utcOffsetSeconds) / 60;
  n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.utcOffsetSeconds < 0 ? '-' : '+', minutes / 60,
                    minutes % 60);
  out.append(buf, static_cast<std::size_t>(n));
}

void appendInteger(std::string& out, int64_t v) {
  // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void appendKey(std::string& out, std::string_view key) {
  out.push_back(' ');
  text::appendMaybeQuoted(out, key);
  out.push_back('=');
}

// An interrupted write that returns EINTR has written nothing, so the retry cannot duplicate part
// of a line.
void writeAll(int fd, const std::string& line) {
  std::lock_guard<std::mutex> lock(writeMutex);
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  // A failed or short write is dropped: logging never fails its caller.
}

}  // namespace

void install(int fd, Level min) {
  std::signal(SIGPIPE, SIG_IGN);
  minLevel.store(static_cast<int>(min), std::memory_order_relaxed);
  // Stored last with release order: a thread that loads this descriptor in enabled() also sees the
  // level stored before it.
  outputFd.store(fd, std::memory_order_release);
}

bool enabled(Level level) {
  return outputFd.load(std::memory_order_acquire) >= 0 &&
         static_cast<int>(level) >= minLevel.load(std::memory_order_relaxed);
}

void log(Level level, std::string_view msg, std::span<const Attr> attrs) {
  if (!enabled(level)) return;
  std::string line;
  line.reserve(128);
  formatRecord(line, clock_time::localNow(), level, msg, attrs);
  writeAll(outputFd.load(std::memory_order_acquire), line);
}

void formatRecord(std::string& out, const clock_time::LocalTime& time, Level level, std::string_view msg,
                  std::span<const Attr> attrs) {
  out.append("time=");
  appendTimestamp(out, time);
  out.append(" level=").append(levelName(level));
  out.append(" msg=");
  text::appendMaybeQuoted(out, msg);
  for (const Attr& attr : attrs) {
    appendKey(out, attr.key);
    if (const auto* s = std::get_if<std::string_view>(&attr.value)) {
      text::appendMaybeQuoted(out, *s);
    } else if (const auto* e = std::get_if<const ::Error*>(&attr.value)) {
      text::appendMaybeQuoted(out, (*e)->message());
    } else {
      // The variant has just three alternatives, so an integer is all that is left here.
      appendInteger(out, std::get<int64_t>(attr.value));
    }
  }
  out.push_back('\n');
}

}  // namespace logging
