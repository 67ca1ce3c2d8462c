/*
 * Tests the logger in two halves. The FormatRecord tests pass fixed times to formatRecord through
 * a helper and compare the text, without touching the installed logger. The LoggerTest cases
 * install the logger on a pipe, log, and read the pipe back; they strip or predict the time stamp,
 * which comes from the real clock. The logger is process-wide state, so the fixture fixes the time
 * zone before each case and uninstalls the logger after it.
 */
#include "platform/log/log.h"

#include "platform/clock/local_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace logging {
namespace {

using clock_time::LocalTime;

// The single-digit fields and the 70 ms make missing zero padding visible: 09:05:03.070. The last
// value is the UTC offset in seconds, 7200 for +02:00.
constexpr LocalTime kParisSummer{2026, 6, 8, 9, 5, 3, 70, 7200};
constexpr LocalTime kUtc{2026, 12, 31, 23, 30, 0, 999, 0};

std::string record(const LocalTime& t, Level level, std::string_view msg, std::initializer_list<Attr> attrs = {}) {
  std::string out;
  formatRecord(out, t, level, msg, {attrs.begin(), attrs.size()});
  return out;
}

TEST(FormatRecord, TimeStamp) {
  struct Case {
    LocalTime time;
    std::string want;
  };
  // The offsets cover both signs and a part of an hour: 19800 s is 330 minutes, so +05:30. Offset
  // zero must give Z, not +00:00, and the year 1 must be padded to four digits.
  const std::vector<Case> cases = {
      {kParisSummer, "time=2026-06-08T09:05:03.070+02:00"},
      {kUtc, "time=2026-12-31T23:30:00.999Z"},
      {{2026, 12, 31, 18, 30, 0, 0, -5 * 3600}, "time=2026-12-31T18:30:00.000-05:00"},
      {{2027, 1, 1, 5, 0, 0, 1, 19800}, "time=2027-01-01T05:00:00.001+05:30"},
      {{2026, 12, 31, 20, 0, 59, 10, -12600}, "time=2026-12-31T20:00:59.010-03:30"},
      {{1, 1, 1, 0, 0, 0, 0, 0}, "time=0001-01-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(record(c.time, Level::Info, "x"), c.want + " level=INFO msg=x\n");
}

TEST(FormatRecord, LevelsAndMessages) {
  EXPECT_EQ(record(kUtc, Level::Debug, "converting to HTML..."),
            "time=2026-12-31T23:30:00.999Z level=DEBUG msg=\"converting to HTML...\"\n");
  EXPECT_EQ(record(kUtc, Level::Info, "starting"), "time=2026-12-31T23:30:00.999Z level=INFO msg=starting\n");
  EXPECT_EQ(record(kUtc, Level::Warn, "w"), "time=2026-12-31T23:30:00.999Z level=WARN msg=w\n");
  EXPECT_EQ(record(kUtc, Level::Error, "load config failed"),
            "time=2026-12-31T23:30:00.999Z level=ERROR msg=\"load config failed\"\n");
}

TEST(FormatRecord, AttributeValues) {
  // A named object, because an attribute keeps only a pointer to its error. The temporary errors
  // in the rows below also suffice: each lives until the table is built, and record() has returned
  // its own string by then.
  const Error notFound = Error::wrap("reading config \"config.json\"",
                                     Error::fromErrno("open", "config.json", ENOENT));
  struct Case {
    std::string name;
    std::string got;
    std::string wantAttrs;
  };
  const std::string path = "out/en-new.pdf";
  // A backslash alone does not cause quoting, but once a space does, the backslash is doubled
  // inside the quotes. An empty text is written as "" so that the key still has a visible value.
  const std::vector<Case> cases = {
      {"texts bare", record(kUtc, Level::Debug, "m", {{"document", "en"}, {"format", "pdf"}}),
       " document=en format=pdf"},
      {"std::string value", record(kUtc, Level::Info, "m", {{"new_file", path}}), " new_file=out/en-new.pdf"},
      {"space", record(kUtc, Level::Info, "m", {{"file", "my docs/en.pdf"}}), " file=\"my docs/en.pdf\""},
      {"equals", record(kUtc, Level::Info, "m", {{"file", "a=b/en.pdf"}}), " file=\"a=b/en.pdf\""},
      {"double quote", record(kUtc, Level::Info, "m", {{"file", "out/\"x\".pdf"}}), R"( file="out/\"x\".pdf")"},
      {"backslash only", record(kUtc, Level::Info, "m", {{"file", "C:\\out\\en.pdf"}}), R"( file=C:\out\en.pdf)"},
      {"backslash in quoted", record(kUtc, Level::Info, "m", {{"file", "a b\\c"}}), R"( file="a b\\c")"},
      {"empty", record(kUtc, Level::Info, "m", {{"document", ""}}), " document=\"\""},
      {"control", record(kUtc, Level::Info, "m", {{"document", "a\nb"}}), R"( document="a\nb")"},
      {"invalid utf-8", record(kUtc, Level::Info, "m", {{"document", "\xff"}}), R"( document="\xff")"},
      {"non-ascii printable", record(kUtc, Level::Info, "m", {{"document", "d\xc3\xa9j\xc3\xa0"}}),
       " document=d\xc3\xa9j\xc3\xa0"},
      {"error", record(kUtc, Level::Error, "m", {{"err", notFound}}),
       R"( err="reading config \"config.json\": open config.json: no such file or directory")"},
      {"bare error", record(kUtc, Level::Error, "m", {{"err", Error("EOF")}}), " err=EOF"},
      {"integer", record(kUtc, Level::Info, "m", {{"duration_ms", int64_t{812}}}), " duration_ms=812"},
      {"zero", record(kUtc, Level::Info, "m", {{"duration_ms", int64_t{0}}}), " duration_ms=0"},
      {"negative", record(kUtc, Level::Info, "m", {{"n", int64_t{-42}}}), " n=-42"},
      {"minimum", record(kUtc, Level::Info, "m", {{"n", std::numeric_limits<int64_t>::min()}}),
       " n=-9223372036854775808"},
      {"order kept", record(kUtc, Level::Error, "m", {{"file", "f"}, {"err", Error("e")}}), " file=f err=e"},
  };
  for (const Case& c : cases) {
    const std::string head = " msg=m";
    // Cuts off the time and level, which are the same in all rows, so that a row states only its
    // attributes.
    const std::size_t msg = c.got.find(head);
    ASSERT_NE(msg, std::string::npos) << c.name;
    EXPECT_EQ(c.got.substr(msg + head.size()), c.wantAttrs + "\n") << c.name;
  }
}

// A pipe whose read end the test drains.
class Pipe {
 public:
  Pipe() {
    // Non-blocking, because the write end stays open while the test reads: once the pipe is empty,
    // read must fail with EAGAIN instead of waiting for more.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) ADD_FAILURE() << "pipe";
  }
  ~Pipe() {
    closeReader();
    ::close(fds_[1]);
  }
  int writer() const { return fds_[1]; }
  // Forgets the descriptor once closed, so that the destructor does not close the same number a
  // second time.
  void closeReader() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  // Returns what has been written so far. The logger writes before its call returns, so a record
  // is already in the pipe when the test drains it.
  std::string drain() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

// The lines of `out` with their leading "time=<UTC time stamp> " removed;
// a line without a well-formed one is kept whole, so that it fails the test.
std::string withoutTimeStamps(const std::string& out) {
  // A 'd' stands for any digit and the other characters for themselves. The Z matches only at
  // offset zero, which is why the fixture sets the zone to UTC.
  const std::string shape = "time=dddd-dd-ddTdd:dd:dd.dddZ ";
  std::string rest;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    // Moves past the line feed so that it stays with its line; a last line without one runs to the
    // end of the text.
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(start, end - start);
    // The line must be longer than the shape, which also keeps line[i] in range in the loop below.
    bool stamped = line.size() > shape.size();
    for (std::size_t i = 0; stamped && i < shape.size(); ++i) {
      stamped = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
    }
    rest.append(stamped ? line.substr(shape.size()) : line);
    start = end;
  }
  return rest;
}

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // Must follow setenv, so that the reload picks up the new TZ.
    clock_time::reloadZone();
  }
  // Without this the logger would keep the number of a pipe that the test body has already closed,
  // and a later file could receive that number.
  void TearDown() override { install(-1, Level::Info); }
};

TEST_F(LoggerTest, LevelTestAndWrittenLine) {
  Pipe pipe;
  install(pipe.writer(), Level::Info);
  EXPECT_FALSE(enabled(Level::Debug));
  EXPECT_TRUE(enabled(Level::Info));
  EXPECT_TRUE(enabled(Level::Error));
  // Below the minimum, so the drained text must hold only the record that follows.
  debug("downloading", {{"document", "en"}, {"format", "pdf"}});
  info("done", {{"duration_ms", int64_t{812}}});
  EXPECT_EQ(withoutTimeStamps(pipe.drain()), "level=INFO msg=done duration_ms=812\n");

  // Installing again on the same pipe lowers the minimum, and the same debug call now gets
  // through.
  install(pipe.writer(), Level::Debug);
  EXPECT_TRUE(enabled(Level::Debug));
  debug("downloading", {{"document", "en"}, {"format", "pdf"}});
  error("upload error", {{"file", "out/en-new.pdf"}, {"err", Error("boom")}});
  EXPECT_EQ(withoutTimeStamps(pipe.drain()),
            "level=DEBUG msg=downloading document=en format=pdf\n"
            "level=ERROR msg=\"upload error\" file=out/en-new.pdf err=boom\n");
}

// 999,900,000 ns divided by 1,000,000 is 999 when truncated; rounding would give 1000, which does
// not fit the three digits.
TEST_F(LoggerTest, MillisecondsAreTruncated) {
  // 999.9 ms into 23:30:00 UTC stays in that second.
  const LocalTime t = clock_time::toLocal(timespec{1798759800, 999'900'000});
  EXPECT_EQ(record(t, Level::Info, "starting"), "time=2026-12-31T23:30:00.999Z level=INFO msg=starting\n");
}

TEST_F(LoggerTest, TimeStampIsTheCurrentLocalTime) {
  Pipe pipe;
  install(pipe.writer(), Level::Info);
  // Retry until no second boundary falls between the two readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const time_t before = clock_time::realtimeNow().tv_sec;
    info("starting");
    const std::string line = pipe.drain();
    // The second changed during the attempt, so the record may carry either one; the line is
    // discarded and the attempt repeated.
    if (clock_time::realtimeNow().tv_sec != before) continue;
    std::tm tm{};
    gmtime_r(&before, &tm);
    char want[32];
    // The pattern stops at the point before the milliseconds, which cannot be predicted, and only
    // that prefix is compared.
    std::strftime(want, sizeof want, "time=%Y-%m-%dT%H:%M:%S.", &tm);
    EXPECT_EQ(line.substr(0, std::strlen(want)), want);
    return;
  }
  FAIL() << "the clock kept crossing second boundaries";
}

TEST_F(LoggerTest, WriteFailuresAreIgnored) {
  Pipe broken;
  broken.closeReader();
  // Installing also ignores SIGPIPE, so it has to come before the first write to the broken pipe,
  // which would otherwise end the test process.
  install(broken.writer(), Level::Info);
  info("starting");  // EPIPE, not SIGPIPE
  // The number is not negative, so the record passes the level test and the write itself is
  // attempted and fails.
  install(1000, Level::Info);  // not an open descriptor
  info("starting");

  Pipe pipe;
  install(pipe.writer(), Level::Info);
  info("done", {{"duration_ms", int64_t{1}}});
  // After two failed writes a new descriptor works at once: no failure is remembered. A search is
  // enough here because the time stamp varies.
  EXPECT_NE(pipe.drain().find("msg=done duration_ms=1\n"), std::string::npos);
}

}  // namespace
}  // namespace logging
