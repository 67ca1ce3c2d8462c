/*
 * Decides whether a failed attempt is tried again, how long to wait, and whether the token budget
 * can pay for it. The classification and clock checks depend on their arguments alone, while the
 * budget is state that lasts between calls. The number from takeRetryTokens is meant to go back
 * through onSuccess when the retry succeeds, so retries that fail drain the budget.
 */
#include "platform/s3/retry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace s3 {
namespace {

constexpr std::array<std::string_view, 2> kTransientCodes = {"RequestTimeout",
                                                             "RequestTimeoutException"};

constexpr std::array<std::string_view, 14> kThrottleCodes = {
    "Throttling",
    "ThrottlingException",
    "ThrottledException",
    "RequestThrottledException",
    "TooManyRequestsException",
    "ProvisionedThroughputExceededException",
    "TransactionInProgressException",
    "RequestLimitExceeded",
    "BandwidthLimitExceeded",
    "LimitExceededException",
    "RequestThrottled",
    "SlowDown",
    "PriorRequestNotComplete",
    "EC2ThrottledException",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view code) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

constexpr std::chrono::seconds kMaxBackoff{20};
constexpr std::chrono::minutes kSkewThreshold{4};

}  // namespace

bool isRetryable(const AttemptFailure& f) {
  // Tested first, so an explicit verdict overrides transport, status and code in either direction.
  if (f.declaredRetryable) return *f.declaredRetryable;
  switch (f.transport) {
    case AttemptFailure::Transport::hostNotFound:
      return false;
    case AttemptFailure::Transport::resolveFailed:
    case AttemptFailure::Transport::failed:
      return true;
    case AttemptFailure::Transport::none:
      break;
  }
  if (f.status == 500 || f.status == 502 || f.status == 503 || f.status == 504) return true;
  // The code can earn a retry where the status doesn't: 400 with RequestTimeout is retried, while
  // a bare 429 isn't.
  return contains(kTransientCodes, f.code) || contains(kThrottleCodes, f.code);
}

bool isClockSkewError(std::string_view code, std::chrono::seconds offsetUsed) {
  if (code == "RequestExpired" || code == "RequestInTheFuture" || code == "RequestTimeTooSkewed") {
    return true;
  }
  return (code == "InvalidSignatureException" || code == "SignatureDoesNotMatch" ||
          code == "AuthFailure") &&
         offsetUsed > kSkewThreshold;
}

bool isClockSkewed(std::chrono::seconds measured, std::chrono::seconds offsetUsed) {
  // Durations are signed, so both differences are needed to catch a clock that is off in either
  // direction. Exactly 240 s apart doesn't count.
  return measured - offsetUsed > kSkewThreshold || offsetUsed - measured > kSkewThreshold;
}

RetryPolicy::RetryPolicy(std::function<double()> random) : random_(std::move(random)) {}

std::chrono::nanoseconds RetryPolicy::backoff(int attempt) const {
  // 2^5 s is past the cap; from there on the wait is the cap itself.
  if (attempt >= 5) return kMaxBackoff;
  // Attempt 2 with a random 0.5 gives 0.5 * 4 = 2 s.
  double seconds = random_() * std::ldexp(1.0, attempt);
  auto wait = std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9));
  // The explicit type lets std::min compare a constant in seconds with a value in nanoseconds.
  return std::min<std::chrono::nanoseconds>(wait, kMaxBackoff);
}

Result<int> RetryPolicy::takeRetryTokens(bool timeout) {
  int cost = timeout ? kTimeoutRetryCost : kRetryCost;
  // A refusal takes nothing, so a cheaper retry may still pass: with 7 left, a timeout retry fails
  // and a plain one succeeds.
  if (available_ < cost) {
    return Error("retry quota exceeded, " + std::to_string(available_) + " available, " +
                 std::to_string(cost) + " requested");
  }
  available_ -= cost;
  return cost;
}

void RetryPolicy::onSuccess(int retryTokens) {
  available_ = std::min(kBudget, available_ + 1 + retryTokens);
}

}  // namespace s3
