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

class r2Uploader {
 public:
  r2Uploader(std::unique_ptr<s3::Client> client, std::string bucketName);
  ~r2Uploader();

  // PutObject of the file at `filePath` under `key`, with the media type of
  // its extension. Errors: "failed to open file %s: %w" (nothing sent),
  // "failed to upload to R2: %w".
  Status upload(const std::string& filePath, const std::string& key);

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
