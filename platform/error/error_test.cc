/*
 * Pins the exact error texts, the chain of causes and the success state of results, and checks at
 * compile time which results convert to bool.
 */
#include "platform/error/error.h"

#include <cerrno>

#include <gtest/gtest.h>

TEST(Error, WrapKeepsCauseAndErrno) {
  Error open = Error::fromErrno("open", "config.json", ENOENT);
  EXPECT_EQ(open.message(), "open config.json: no such file or directory");
  // Passes a copy, so the original can still be compared with the attached cause.
  Error wrapped = Error::wrap("reading config \"config.json\"", open);
  EXPECT_EQ(wrapped.message(),
            "reading config \"config.json\": open config.json: no such file or directory");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), open.message());
  // The wrapper has no number of its own; ENOENT is found on its cause.
  EXPECT_EQ(wrapped.errnum(), ENOENT);
  EXPECT_EQ(Error("plain").errnum(), 0);
}

TEST(Error, WithCauseComposesFreely) {
  // withCause adds no text of its own, so the message must already spell out "boom".
  Error e = Error::withCause("operation error S3: PutObject, boom", Error("boom"));
  EXPECT_EQ(e.message(), "operation error S3: PutObject, boom");
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->message(), "boom");
}

TEST(Result, HoldsValueOrError) {
  Result<int> good = 3;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  Result<int> bad = Error("no");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "no");
  // A default Status holds no error, which means success.
  Status fine;
  EXPECT_TRUE(fine.ok());
  Status failed = Error("x");
  EXPECT_FALSE(failed.ok());
}

// A Result<bool> that converted to bool would test success where a reader
// expects the value (`if (fs::exists(p))`): it must be asked with ok() or *.
static_assert(!std::is_constructible_v<bool, Result<bool>>);
// is_constructible also accepts explicit conversions, so these hold although operator bool is
// explicit.
static_assert(std::is_constructible_v<bool, Result<int>>);
static_assert(std::is_constructible_v<bool, Status>);
