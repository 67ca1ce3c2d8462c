/*
 * Builds the scheme, host and path of an object request from an endpoint URL, a bucket and a key.
 * The bucket's spelling is tested first and the endpoint's host second, which decides whether the
 * bucket becomes a host label or a path segment. Either way a path prefix results, and one final
 * join puts the escaped key behind it.
 */
#include "platform/s3/endpoint.h"

#include <arpa/inet.h>

#include "platform/s3/uri_encode.h"
#include "platform/url/url.h"

namespace s3 {
namespace {

bool isIpAddress(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Joins an endpoint path and an operation path with exactly one "/".
std::string joinPath(std::string_view a, std::string_view b) {
  std::string out;
  if (a.empty() || a[0] != '/') out += '/';
  out.append(a);
  // One slash goes, not a run of them: key "/lead" arrives as "//lead" and must keep its own
  // slash, which is part of the object's name.
  if (!b.empty() && b[0] == '/') b.remove_prefix(1);
  if (!b.empty() && out.size() > 1 && out.back() != '/') out += '/';
  out.append(b);
  return out;
}

}  // namespace

bool isVirtualHostableBucket(std::string_view bucket) {
  if (bucket.size() < 3 || bucket.size() > 63) return false;
  for (char c : bucket) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

Result<ObjectAddress> resolveObject(std::string_view baseEndpoint, std::string_view bucket,
                                    std::string_view key) {
  auto u = url::parse(baseEndpoint);
  if (!u || !u->rawQuery.empty() || (u->scheme != "http" && u->scheme != "https")) {
    std::string message = "endpoint rule error, Custom endpoint `";
    message.append(baseEndpoint).append("` was not a valid URI");
    return Error(std::move(message));
  }
  std::string normalizedPath;
  // With a slash in front the string can't be empty, which back() below requires.
  if (u->path.empty() || u->path[0] != '/') normalizedPath += '/';
  normalizedPath += u->path;
  if (normalizedPath.back() != '/') normalizedPath += '/';

  ObjectAddress addr;
  addr.scheme = u->scheme;
  std::string prefix;
  if (!isVirtualHostableBucket(bucket)) {
    addr.host = u->host;
    prefix = normalizedPath + uriEncode(bucket, false);
  } else if (isIpAddress(url::hostname(*u))) {
    addr.host = u->host;
    // No escaping is needed, as the name has passed the test for lower-case letters, digits and
    // "-".
    prefix = normalizedPath.append(bucket);
  } else {
    addr.host = std::string(bucket) + "." + u->host;
    prefix = u->path;
  }
  std::string keyPath(1, '/');
  keyPath += uriEncode(key, true);
  addr.path = joinPath(prefix, keyPath);
  return addr;
}

}  // namespace s3
