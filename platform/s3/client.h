// A small S3 client with the operations this system needs on single
// objects: PutObject of a file, HeadObject, and GetObject into a sink, each
// signed with Signature Version 4 and retried in the standard mode, over
// one connection pool that lives as long as the client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

struct HeadObjectInput {
  std::string bucket;
  std::string key;
};

struct HeadObjectOutput {
  bool found = false;      // false: the store answered 404
  std::int64_t size = -1;  // the Content-Length, -1 when none was sent
  std::string etag;        // the ETag as sent, quotes included
};

// Receives the body of a GetObject in order: `offset` is where `bytes`
// begin in the object. An attempt that is retried delivers again from 0.
using BodySink = std::function<void(std::int64_t offset, std::string_view bytes)>;

struct GetObjectInput {
  std::string bucket;
  std::string key;
  // The most body bytes taken: a longer body is cut there (the transfer,
  // and with it the connection, ends), and the sink sees no more.
  std::int64_t limit = 0;
  BodySink sink;
};

struct GetObjectOutput {
  bool found = false;         // false: the store answered 404 NoSuchKey
  std::int64_t received = 0;  // body bytes the last attempt delivered
  bool truncated = false;     // the body was longer than the limit
};

class Client {
 public:
  explicit Client(ClientConfig config);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Every operation makes up to 3 attempts with jittered waits between
  // them, signs each anew with the clock offset learned from the store,
  // and reuses the connection of the one before. Errors start "operation
  // error S3: <Operation>, " followed by the failure of the last attempt,
  // itself after "exceeded maximum number of attempts, 3, " when retries
  // ran out.

  // Sends PutObject with the body streamed from `input.body` (its length
  // measured by seeking, rewound for each attempt).
  Status putObject(const PutObjectInput& input);

  // Sends HeadObject. A 404 answer is an object not found, not an error:
  // it carries no body, so a missing bucket reads the same.
  Result<HeadObjectOutput> headObject(const HeadObjectInput& input);

  // Sends GetObject and hands the body to `input.sink`. A 404 NoSuchKey is
  // an object not found; other refusals (NoSuchBucket among them) are
  // errors.
  Result<GetObjectOutput> getObject(const GetObjectInput& input);

  // The store's clock minus the local clock, by the Date of the latest
  // answer that carried one (to the second); nothing before the first.
  std::optional<std::chrono::seconds> measuredClockOffset() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace s3
