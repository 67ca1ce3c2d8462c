// Where an object request goes: the S3 endpoint rules for a custom base
// endpoint with region "auto" and FIPS, dual-stack, transfer acceleration
// and forced path style all off.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace s3 {

struct ObjectAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // host name, with ":port" when the endpoint has one
  std::string path;    // escaped, starting with "/", ending in the key
};

// True for a bucket name that can be the first label of a host name: 3 to
// 63 bytes of lower-case letters, digits and "-".
bool isVirtualHostableBucket(std::string_view bucket);

// The object's address under `baseEndpoint`: virtual-hosted style for a
// hostable bucket name, path style (bucket percent-encoded) otherwise. The
// key keeps its "/" and has every other byte but letters, digits and
// "-._~" percent-encoded. Fails with "endpoint rule error, Custom endpoint
// `...` was not a valid URI" when the endpoint is not an http or https URL
// or has a query.
Result<ObjectAddress> resolveObject(std::string_view baseEndpoint, std::string_view bucket,
                                    std::string_view key);

}  // namespace s3
