// AWS Signature Version 4 for S3 requests whose headers are signed and whose
// payload is not hashed.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace s3 {

struct Credentials {
  std::string accessKeyID;
  std::string secretAccessKey;
};

struct Header {
  std::string name;
  std::string value;
};

// What the signature covers, exactly as the request will be sent.
struct SigningRequest {
  std::string_view method;
  std::string_view path;      // already escaped; signed as is
  std::string_view rawQuery;  // already escaped, without "?"
  // Every header that will be sent, Host and X-Amz-Date included. Headers
  // that proxies or transports may change are left out of the signature:
  // Authorization, User-Agent, X-Amzn-Trace-Id, Expect, Transfer-Encoding,
  // and a Content-Length of 0.
  const std::vector<Header>& headers;
  std::string_view payloadHash;  // e.g. "UNSIGNED-PAYLOAD"
};

// The signing time in the basic ISO 8601 form, "20060102T150405Z".
std::string amzDate(std::time_t t);

// The Authorization header value: "AWS4-HMAC-SHA256 Credential=...,
// SignedHeaders=..., Signature=..." for `req` signed at time `t`.
std::string authorizationV4(const Credentials& creds, std::string_view region,
                            std::string_view service, std::time_t t, const SigningRequest& req);

}  // namespace s3
