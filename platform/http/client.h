// A GET client that follows redirects itself, so that the rules for
// following them are exactly its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/error/error.h"
#include "platform/http/curl_handles.h"
#include "platform/http/transport.h"

namespace http {

struct Response {
  long code = 0;
  std::string status;  // the code, a space and the reason phrase: "404 Not Found"
  // The values of every Content-Type field, trailers last, joined with
  // ", " (a folded value unfolded); empty when there is none. Before the
  // body is read, those of the head only.
  std::string contentType;
  std::string body;    // the whole decoded body, when it was wanted
  Status bodyRead;     // why the body broke off or is incomplete, when it was wanted
};

// Called once with the final response's code and status, before its body;
// true to read the body into Response::body, false to leave it unread.
using WantBody = std::function<bool(const Response& head)>;

// Sends GET requests over one easy handle that lives as long as the client,
// so its connections are reused. A request carries Host, User-Agent
// (libcurl's own product token), "Accept-Encoding: gzip", and on a followed
// redirect Referer; nothing else. A gzip-encoded body is decoded as it
// arrives, and counts as read only once its stream ended with a matching
// checksum ("response body truncated: the gzip stream ends early",
// "response body corrupt: <why>"); a body in another encoding is not read
// ("response body in an unsupported encoding: <coding>").
//
// Redirects 301, 302, 303, 307 and 308 that carry a Location are followed
// with GET, the Location resolved against the current URL; a followed
// request carries a Referer of the previous URL without its user
// information and fragment. A redirect from https to plain http is refused:
// what arrived without TLS could have been changed on the way. So is a head
// with Content-Length values that differ, whose body's end is in doubt
// ("malformed answer: Content-Length fields that differ (<a> and <b>)"). At most 10
// requests are made in a row. Any other response, a 3xx without Location
// included, is final. User information in a URL is never sent, and no
// cookies are kept.
struct GetLimits {
  // The longest a GET may take, its redirects included. Zero: no limit.
  std::chrono::milliseconds timeLimit{0};
  // The most decoded bytes a wanted body may have; a longer one breaks off
  // with "response body larger than <size>".
  std::size_t maxBodySize = SIZE_MAX;
};

class Client {
 public:
  explicit Client(const TransportSettings& settings, const GetLimits& limits = {});

  // Fetches `url`. Fails, when no final response arrives, with
  // `Get "<url>": <reason>` (the URL of the request that failed, password
  // masked; for a refused redirect, its target), or `parse "<url>": <reason>`
  // when `url` does not parse.
  Result<Response> get(const std::string& url, const WantBody& wantBody);

 private:
  GetLimits limits_;
  // The handle goes first, while everything its options point to is alive.
  Transfer transfer_;
  HeaderList headers_;
  EasyHandle easy_;
};

}  // namespace http
