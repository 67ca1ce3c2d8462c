// Publishing one local file into the R2 bucket under one object key.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/error/error.h"
#include "src/config/config.h"

namespace s3 {
class Client;
}

// How an object in the bucket stands against a local file.
enum class ObjectState {
  kSame,       // the object holds the file's bytes
  kMissing,    // there is no object under the key
  kDifferent,  // the object holds other bytes
};

class r2Uploader {
 public:
  r2Uploader(std::unique_ptr<s3::Client> client, std::string bucketName);
  ~r2Uploader();

  // PutObject of the file at `filePath` under `key`, with the media type of
  // its extension. Errors: "failed to open file %s: %w" (nothing sent),
  // "failed to upload to R2: %w".
  Status upload(const std::string& filePath, const std::string& key);

  // Compares the object under `key` with the file at `filePath`. A HEAD
  // answers when the object's ETag is the MD5 of its bytes (one PutObject)
  // or its size differs; otherwise, and to tell a missing object from a
  // missing bucket after a 404, a GET of at most the file's size + 1 bytes
  // compares them byte for byte. All over the client's one connection.
  // Errors: "failed to open file %s: %w", "failed to read file %s: %w",
  // "failed to read from R2: %w".
  Result<ObjectState> check(const std::string& filePath, const std::string& key);

  const std::string& bucketName() const { return bucketName_; }

  // The bucket's clock minus the local clock, in seconds, by the latest
  // answer of the store that carried a Date; nothing before the first.
  std::optional<std::chrono::seconds> clockOffset() const;

 private:
  std::unique_ptr<s3::Client> client_;
  std::string bucketName_;
};

// Builds the uploader from the Cloudflare record; no network traffic. The
// bucket is R2.bucket when set (PublicAPI is then not used and may be
// empty), else the path of the public URL. Errors: "missing Cloudflare
// config (AccountID, PublicAPI, AccessKeyID, SecretAccessKey)" (PublicAPI
// is missing only without a bucket), "failed to parse
// Cloudflare.R2.PublicAPI: %w", `invalid bucket name "<name>" …` when the
// bucket, or the public URL's path, is not one segment, and `invalid
// endpoint host "<host>" …` when the account ID and the endpoint domain do
// not form a host name with an optional port.
Result<std::unique_ptr<r2Uploader>> newR2Uploader(const Cloudflare& cfCfg);
