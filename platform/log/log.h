// The process-wide structured logger: one line of key=value pairs per record
// on standard error, written with a single write under one lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/clock/local_time.h"
#include "platform/error/error.h"

namespace logging {

enum class Level : int { Debug = -4, Info = 0, Warn = 4, Error = 8 };

// One attribute. Values: a text, an error (written as its message) or an
// integer. Attributes only borrow their values for the call.
struct Attr {
  std::string_view key;
  std::variant<std::string_view, const ::Error*, int64_t> value;

  Attr(std::string_view k, std::string_view v) : key(k), value(v) {}
  Attr(std::string_view k, const std::string& v) : key(k), value(std::string_view(v)) {}
  Attr(std::string_view k, const char* v) : key(k), value(std::string_view(v)) {}
  Attr(std::string_view k, const ::Error& v) : key(k), value(&v) {}
  Attr(std::string_view k, int64_t v) : key(k), value(v) {}
};

// Installs the logger on file descriptor `fd` with minimum level `min`.
// The program calls it once, before the first record; records made before
// it are dropped. SIGPIPE is ignored from then on, so that a write to a
// closed pipe fails quietly instead of ending the process.
void install(int fd, Level min);

// True when a record of `level` would be written.
bool enabled(Level level);

// Writes one record unless `level` is below the minimum; the level test comes
// before any formatting. Write failures are ignored.
void log(Level level, std::string_view msg, std::span<const Attr> attrs);
inline void log(Level level, std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  log(level, msg, std::span<const Attr>(attrs.begin(), attrs.size()));
}

inline void debug(std::string_view msg, std::initializer_list<Attr> attrs = {}) { log(Level::Debug, msg, attrs); }
inline void info(std::string_view msg, std::initializer_list<Attr> attrs = {}) { log(Level::Info, msg, attrs); }
inline void warn(std::string_view msg, std::initializer_list<Attr> attrs = {}) { log(Level::Warn, msg, attrs); }
inline void error(std::string_view msg, std::initializer_list<Attr> attrs = {}) { log(Level::Error, msg, attrs); }

// Appends the complete line of a record made at local time `time`:
// time=... level=... msg=... then each attribute, and a line feed. Texts are
// bare unless they need quoting; integers are always bare.
void formatRecord(std::string& out, const clock_time::LocalTime& time, Level level, std::string_view msg,
                  std::span<const Attr> attrs);

}  // namespace logging
