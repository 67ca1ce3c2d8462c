/*
 * Exercises the retry rules without a network or a real random source. Failures come from two
 * small helpers, and the random function is a lambda the test controls, so waits can be compared
 * exactly. The budget test is one running sequence: its numbers depend on the calls before them,
 * so an inserted call can shift the rest.
 */
#include "platform/s3/retry.h"

#include <gtest/gtest.h>

namespace {

using Failure = s3::AttemptFailure;
using Transport = s3::AttemptFailure::Transport;
using std::chrono::seconds;

// Transport stays at none, so status and code get their turn in isRetryable.
Failure response(int status, std::string code = "") {
  Failure f(Error("x"));
  f.status = status;
  f.code = std::move(code);
  return f;
}

// With a transport other than none, isRetryable returns before it reads status or code, so they
// keep their defaults.
Failure transport(Transport t) {
  Failure f(Error("x"));
  f.transport = t;
  return f;
}

TEST(S3Retry, Classification) {
  struct Case {
    Failure failure;
    bool retryable;
  };
  // Both verdicts go against what the other fields would give: a plain 503 is retried, and 403
  // with SignatureDoesNotMatch isn't.
  Failure declaredNo = response(503);
  declaredNo.declaredRetryable = false;
  Failure declaredYes = response(403, "SignatureDoesNotMatch");
  declaredYes.declaredRetryable = true;
  const Case cases[] = {
      {transport(Transport::hostNotFound), false},
      {transport(Transport::resolveFailed), true},
      {transport(Transport::failed), true},
      {response(500), true},
      {response(502), true},
      {response(503), true},
      {response(504), true},
      {response(501), false},
      {response(505), false},
      {response(400, "RequestTimeout"), true},
      {response(400, "RequestTimeoutException"), true},
      {response(429, "SlowDown"), true},
      {response(400, "EC2ThrottledException"), true},
      {response(400, "PriorRequestNotComplete"), true},
      {response(429), false},
      {response(403, "AccessDenied"), false},
      {response(404, "NoSuchBucket"), false},
      {response(301, "PermanentRedirect"), false},
      {declaredNo, false},
      {declaredYes, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s3::isRetryable(c.failure), c.retryable)
        << c.failure.status << " " << c.failure.code << " " << int(c.failure.transport);
  }
}

TEST(S3Retry, ClockSkewCodes) {
  EXPECT_TRUE(s3::isClockSkewError("RequestTimeTooSkewed", seconds(0)));
  EXPECT_TRUE(s3::isClockSkewError("RequestExpired", seconds(0)));
  EXPECT_TRUE(s3::isClockSkewError("RequestInTheFuture", seconds(-600)));
  EXPECT_FALSE(s3::isClockSkewError("SignatureDoesNotMatch", seconds(0)));
  // The limit is exclusive: 240 s is exactly 4 minutes and doesn't count as skew, 241 s does.
  EXPECT_FALSE(s3::isClockSkewError("SignatureDoesNotMatch", seconds(240)));
  EXPECT_TRUE(s3::isClockSkewError("SignatureDoesNotMatch", seconds(241)));
  EXPECT_TRUE(s3::isClockSkewError("AuthFailure", seconds(3600)));
  EXPECT_TRUE(s3::isClockSkewError("InvalidSignatureException", seconds(3600)));
  EXPECT_FALSE(s3::isClockSkewError("AccessDenied", seconds(3600)));
  // A refusal without a code: the measured offset against the one used.
  EXPECT_FALSE(s3::isClockSkewed(seconds(3600), seconds(3600 - 240)));
  EXPECT_TRUE(s3::isClockSkewed(seconds(3600), seconds(0)));
  // Here the second difference trips, 0 - (-241) = 241, while the first is negative.
  EXPECT_TRUE(s3::isClockSkewed(seconds(-241), seconds(0)));
}

TEST(S3Retry, BackoffIsFullJitterBelowTwoToTheAttemptCappedAtTwenty) {
  double r = 0;
  // The lambda captures r by reference, so setting r below changes the next wait.
  s3::RetryPolicy policy([&] { return r; });
  EXPECT_EQ(policy.backoff(1), seconds(0));
  r = 0.5;
  EXPECT_EQ(policy.backoff(1), std::chrono::milliseconds(1000));
  EXPECT_EQ(policy.backoff(2), std::chrono::milliseconds(2000));
  r = 0.999999;
  EXPECT_LT(policy.backoff(1), seconds(2));
  EXPECT_LT(policy.backoff(2), seconds(4));
  EXPECT_GT(policy.backoff(2), std::chrono::milliseconds(3999));
  EXPECT_LT(policy.backoff(4), seconds(16));
  r = 0.1;
  EXPECT_EQ(policy.backoff(5), seconds(20));
  EXPECT_EQ(policy.backoff(9), seconds(20));
  r = 0.9;
  // 0.9 * 16 s = 14.4 s, from the widest random range before the fixed 20 s takes over.
  EXPECT_EQ(policy.backoff(4), std::chrono::nanoseconds(14'400'000'000));
}

TEST(S3Retry, BudgetPaysRetriesAndRefundsThem) {
  s3::RetryPolicy policy([] { return 0.0; });
  EXPECT_EQ(policy.available(), 500);
  auto cost = policy.takeRetryTokens(false);
  ASSERT_TRUE(cost.ok());
  EXPECT_EQ(*cost, 5);
  auto timeoutCost = policy.takeRetryTokens(true);
  ASSERT_TRUE(timeoutCost.ok());
  EXPECT_EQ(*timeoutCost, 10);
  EXPECT_EQ(policy.available(), 485);
  policy.onSuccess(*timeoutCost);  // a retried attempt that succeeded
  // 485 + 10 returned + 1 for the success; the 5 tokens of the first retry stay spent.
  EXPECT_EQ(policy.available(), 496);
  // Five successes would make 501, so the last one meets the cap.
  policy.onSuccess(0);
  policy.onSuccess(0);
  policy.onSuccess(0);
  policy.onSuccess(0);
  policy.onSuccess(0);
  EXPECT_EQ(policy.available(), 500);  // never above the start

  // 500 tokens at 10 each pay for 50 retries; the call that ends the loop fails and takes nothing.
  int taken = 0;
  while (policy.takeRetryTokens(true).ok()) ++taken;
  EXPECT_EQ(taken, 50);
  auto refused = policy.takeRetryTokens(true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "retry quota exceeded, 0 available, 10 requested");
  // Three successes bring 3 tokens, still short of the 5 a plain retry costs.
  policy.onSuccess(0);
  policy.onSuccess(0);
  policy.onSuccess(0);
  EXPECT_EQ(policy.takeRetryTokens(false).error().message(),
            "retry quota exceeded, 3 available, 5 requested");
}

}  // namespace
