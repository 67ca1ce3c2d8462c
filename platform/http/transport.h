// The connection settings shared by the HTTPS clients of the process, and
// the watch over each transfer for the limits libcurl has no option for.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/error/error.h"
#include "platform/http/environment.h"

namespace http {

struct TransportSettings {
  // Name resolution and TCP connect, to the server or to the proxy.
  std::chrono::milliseconds connectTimeout{30000};
  // From the TCP connection to the end of the TLS handshake.
  std::chrono::milliseconds tlsHandshakeTimeout{10000};
  // An idle connection older than this is closed instead of reused.
  std::chrono::seconds idleConnectionAge{90};
  // A transfer whose payload (request and bodies, in either direction; not
  // response heads, so that interim 1xx answers are no progress) moves on
  // average fewer than lowSpeedLimit bytes a second over lowSpeedTime fails.
  // Zero time: never.
  std::int64_t lowSpeedLimit = 0;
  std::chrono::milliseconds lowSpeedTime{0};
  // Interval of TCP keep-alive probes. Zero: no keep-alive probes.
  std::chrono::seconds tcpKeepAlive{0};
  // Refuse TLS versions below 1.2.
  bool tls12Minimum = false;
};

// The moment by which a request must end, and the limit it stands for; one
// deadline may span several requests (a chain of redirects). The default
// never passes.
struct Deadline {
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::max();
  std::chrono::milliseconds limit{0};
};

// Runs the requests of one easy handle under TransportSettings:
// - HTTP/2 when the server offers it by ALPN, HTTP/1.1 otherwise;
// - server certificates verified against SSL_CERT_FILE / SSL_CERT_DIR when
//   set, else the system's authorities;
// - HTTPS_PROXY (or https_proxy) as the proxy, except for hosts matched by
//   NO_PROXY (or no_proxy) and for loopback, which are reached directly;
// - no cookies, no .netrc; only http and https; SIGPIPE ignored while a
//   request runs (libcurl does this when signals are not turned off);
// - the connect, TLS handshake and low-speed limits and a deadline,
//   enforced by a progress callback: an aborted transfer reports the limit
//   it broke.
// The low-speed time and the deadlines are divided by the environment's
// test time scale (CVSYNC_TEST_TIME_SCALE; 1 when unset), so that tests can
// see them fail in seconds.
// The watch owns the handle's CURLOPT_XFERINFO*, CURLOPT_SSL_CTX_* and
// CURLOPT_ERRORBUFFER options; callers must not set them. Not copyable:
// libcurl holds `this`.
class Transfer {
 public:
  explicit Transfer(const TransportSettings& settings,
                    const Environment& env = processEnvironment());
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Readies `easy` for a new request: all options reset (its connection,
  // DNS and TLS session caches stay), then the settings applied. The caller
  // then sets the URL and the request's own options. Fails only when
  // libcurl refuses a setting.
  Status prepare(CURL* easy);

  // The deadline of a request that may take `limit`, counted from now.
  Deadline deadlineAfter(std::chrono::milliseconds limit) const;

  // Performs the request on the handle given to prepare(); it fails when
  // `deadline` passes.
  CURLcode perform(const Deadline& deadline = {});

  // Why the last perform() failed with `code`: the limit the watch enforced,
  // else libcurl's detailed message, else its generic text for `code`.
  // When the request went through the proxy and the reason does not say
  // so, " (through the proxy <address>)" follows. The proxy's password
  // never shows: where a message quotes the proxy address, the password
  // reads "***".
  std::string failureReason(CURLcode code) const;

 private:
  static CURLcode onTlsStart(CURL* easy, void* sslContext, void* self);
  static int onProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
  // The broken limit's reason, or empty while the transfer is within them.
  // `moved`: every byte so far; `payload`: those that count as progress.
  std::string checkLimits(curl_off_t moved, curl_off_t payload);
  std::string checkSpeed(std::chrono::steady_clock::time_point now, curl_off_t payload);
  // `text` with the proxy's password replaced by "***".
  std::string masked(std::string text) const;
  // Whether the last request's host was reached through the proxy: it is
  // set and the host is not one of noProxy_.
  bool wentThroughProxy() const;

  TransportSettings settings_;
  Environment env_;
  std::string noProxy_;
  // The proxy address's "user:password", and the same as messages show it.
  std::string proxyCredentials_, shownProxyCredentials_;
  std::string shownProxy_;  // the proxy address as messages show it
  CURL* easy_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string limitBroken_;
  std::chrono::steady_clock::time_point started_;
  Deadline deadline_;
  std::chrono::steady_clock::time_point tlsStarted_;  // epoch until a handshake starts
  // Payload counts at most a second apart, the oldest at least lowSpeedTime
  // old once the transfer is that old: the span the average is taken over.
  std::deque<std::pair<std::chrono::steady_clock::time_point, curl_off_t>> payloadSamples_;
};

}  // namespace http
