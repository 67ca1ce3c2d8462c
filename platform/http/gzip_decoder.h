// Decoding a gzip-encoded response body as it arrives. Unlike libcurl's
// own decoder, it tells a stream that reached its end with a matching
// checksum from one that broke off: a body cut short on the way must not
// pass for a complete one.
#pragma once

#include <zlib.h>

#include <functional>
#include <memory>
#include <string_view>

#include "platform/error/error.h"

namespace http {

class GzipDecoder {
 public:
  // Receives decoded bytes in order; an error stops the decoding and is
  // returned by feed() unchanged.
  using Sink = std::function<Status(std::string_view decoded)>;

  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes the next `compressed` bytes into `sink`. Several gzip members
  // in a row decode as one body. Fails with "response body corrupt: <why>"
  // for data that is not gzip or whose checksum or length does not match,
  // "out of memory", or the sink's error.
  Status feed(std::string_view compressed, const Sink& sink);

  // After the last bytes: fails with "response body truncated: the gzip
  // stream ends early" unless the stream ended with a complete member.
  Status finish() const;

 private:
  Status corrupt() const;

  z_stream stream_{};
  bool initialized_ = false;
  bool memberEnded_ = false;
  std::unique_ptr<unsigned char[]> window_;
};

}  // namespace http
