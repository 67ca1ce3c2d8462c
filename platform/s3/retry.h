// The standard retry mode: which failed attempts are tried again, how long
// to wait first, and the per-client budget that bounds retries overall.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error/error.h"

namespace s3 {

// What the retry policy needs to know about one failed attempt.
struct AttemptFailure {
  enum class Transport {
    none,           // a response arrived
    hostNotFound,   // the host name does not exist
    resolveFailed,  // name resolution timed out or failed temporarily
    failed,         // no response for any other reason
  };

  explicit AttemptFailure(Error e) : error(std::move(e)) {}

  Error error;  // the attempt's error, as reported
  Transport transport = Transport::none;
  int status = 0;                         // the response's HTTP status, 0 without one
  std::string code;                       // the S3 error code of the response, if any
  bool timeout = false;                   // the failure was a time limit running out
  std::optional<bool> declaredRetryable;  // an explicit verdict, if any
};

// Whether the attempt is worth another try, by the tests of the standard
// mode in order: an explicit verdict, name resolution, any other transport
// failure, 500/502/503/504, and the transient and throttling error codes.
bool isRetryable(const AttemptFailure& failure);

// Whether an error code means the signing clock is off: always for
// RequestExpired, RequestInTheFuture and RequestTimeTooSkewed; for
// InvalidSignatureException, SignatureDoesNotMatch and AuthFailure only
// when `offsetUsed` (store time minus local time) exceeds 4 minutes.
bool isClockSkewError(std::string_view code, std::chrono::seconds offsetUsed);

// Whether the store's clock, `measured` as store time minus local time on
// an answer, is more than 4 minutes away from the `offsetUsed` to sign.
// For a refusal that carries no error code (an answer to HEAD has no body).
bool isClockSkewed(std::chrono::seconds measured, std::chrono::seconds offsetUsed);

// Backoff and budget of one client. Not thread-safe; the client is used by
// one upload at a time.
class RetryPolicy {
 public:
  static constexpr int kMaxAttempts = 3;
  static constexpr int kBudget = 500;
  static constexpr int kRetryCost = 5;
  static constexpr int kTimeoutRetryCost = 10;

  // `random` yields numbers uniform in [0, 1).
  explicit RetryPolicy(std::function<double()> random);

  // The wait after failed attempt `attempt` (from 1): uniform in
  // [0, 2^attempt) seconds, at most 20 s, exactly 20 s from attempt 5 on.
  std::chrono::nanoseconds backoff(int attempt) const;

  // Takes the tokens for one retry and returns their number, or fails with
  // "retry quota exceeded, %d available, %d requested".
  Result<int> takeRetryTokens(bool timeout);

  // Books a successful attempt: one token, plus `retryTokens` given back
  // when the attempt was a retry; never above the budget.
  void onSuccess(int retryTokens);

  int available() const { return available_; }

 private:
  std::function<double()> random_;
  int available_ = kBudget;
};

}  // namespace s3
