// A small S3 client with the one operation this system needs: PutObject of
// a file, signed with Signature Version 4, retried in the standard mode,
// over a connection pool that lives as long as the client.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error/error.h"
#include "platform/s3/sigv4.h"

namespace s3 {

struct ClientConfig {
  std::string region;        // the signature scope's region, e.g. "auto"
  Credentials credentials;   // static keys, no session token
  std::string baseEndpoint;  // e.g. "https://ACCOUNT.r2.cloudflarestorage.com"

  // Seams for tests; left empty they are a seeded random engine and
  // std::this_thread::sleep_for.
  std::function<double()> random;  // uniform in [0, 1), for backoff jitter
  std::function<void(std::chrono::nanoseconds)> sleep;
};

struct PutObjectInput {
  std::string bucket;
  std::string key;
  int body = -1;  // an open, seekable file descriptor, owned by the caller
  std::string contentType;
};

class Client {
 public:
  explicit Client(ClientConfig config);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends PutObject with the body streamed from `input.body` (its length
  // measured by seeking, rewound for each attempt). Up to 3 attempts with
  // jittered waits between them. Errors start "operation error S3:
  // PutObject, " followed by the failure of the last attempt, itself after
  // "exceeded maximum number of attempts, 3, " when retries ran out.
  Status putObject(const PutObjectInput& input);

  // The store's clock minus the local clock, by the Date of the latest
  // answer that carried one (to the second); nothing before the first.
  std::optional<std::chrono::seconds> measuredClockOffset() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace s3
