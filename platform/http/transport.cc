#include "platform/http/transport.h"

#include <cctype>
#include <tuple>

#include "platform/http/curl_handles.h"
#include "platform/http/no_proxy.h"

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

// "30s" or "1500ms".
std::string describe(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms";
}

// The hosts reached without the proxy: the configured ones, then loopback,
// which is always direct.
std::string directHosts(const std::string& noProxy) {
  std::string hosts = noProxy;
  if (!hosts.empty()) hosts += ",";
  hosts += "localhost,127.0.0.0/8,::1";
  return hosts;
}

// The user information of a proxy address ("user:password", between the
// scheme and the last "@") and how messages show it ("user:***"); both
// empty when the address holds no password.
std::pair<std::string, std::string> proxyCredentials(std::string_view proxy) {
  size_t scheme = proxy.find("://");
  size_t begin = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t at = proxy.rfind('@');
  if (at == std::string_view::npos || at < begin) return {};
  std::string_view userinfo = proxy.substr(begin, at - begin);
  size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos || colon + 1 == userinfo.size()) return {};
  return {std::string(userinfo), std::string(userinfo.substr(0, colon + 1)) + "***"};
}

}  // namespace

Transfer::Transfer(const TransportSettings& settings, const Environment& env)
    : settings_(settings), env_(env), noProxy_(directHosts(env.noProxy)) {
  settings_.lowSpeedTime /= env.testTimeScale;
  std::tie(proxyCredentials_, shownProxyCredentials_) = proxyCredentials(env.httpsProxy);
  shownProxy_ = masked(env.httpsProxy);
}

Status Transfer::prepare(CURL* easy) {
  easy_ = easy;
  curl_easy_reset(easy);
  bool ok = true;
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_ERRORBUFFER, errorBuffer_);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!env_.caFile.empty()) {
    set(CURLOPT_CAINFO, env_.caFile.c_str());
    set(CURLOPT_PROXY_CAINFO, env_.caFile.c_str());
  }
  if (!env_.caDir.empty()) {
    set(CURLOPT_CAPATH, env_.caDir.c_str());
    set(CURLOPT_PROXY_CAPATH, env_.caDir.c_str());
  }
  if (settings_.tls12Minimum) set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  // An empty proxy also keeps libcurl from reading the variables itself.
  set(CURLOPT_PROXY, env_.httpsProxy.c_str());
  set(CURLOPT_NOPROXY, noProxy_.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // libcurl's own connect limit spans resolution, TCP and TLS together; the
  // watch below holds each phase to its own limit, this is the backstop.
  set(CURLOPT_CONNECTTIMEOUT_MS, long((settings_.connectTimeout + settings_.tlsHandshakeTimeout).count()));
  set(CURLOPT_MAXAGE_CONN, long(settings_.idleConnectionAge.count()));
  if (settings_.tcpKeepAlive.count() > 0) {
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, long(settings_.tcpKeepAlive.count()));
    set(CURLOPT_TCP_KEEPINTVL, long(settings_.tcpKeepAlive.count()));
  }
  set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::onTlsStart);
  set(CURLOPT_SSL_CTX_DATA, this);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  set(CURLOPT_XFERINFODATA, this);
  if (!ok) return Error("cannot configure the HTTP client");
  return {};
}

Deadline Transfer::deadlineAfter(std::chrono::milliseconds limit) const {
  limit /= env_.testTimeScale;
  return {Clock::now() + limit, limit};
}

CURLcode Transfer::perform(const Deadline& deadline) {
  errorBuffer_[0] = '\0';
  limitBroken_.clear();
  started_ = Clock::now();
  deadline_ = deadline;
  tlsStarted_ = {};
  payloadSamples_.clear();
  return curl_easy_perform(easy_);
}

std::string Transfer::masked(std::string text) const {
  if (proxyCredentials_.empty()) return text;
  for (size_t at = text.find(proxyCredentials_); at != std::string::npos;
       at = text.find(proxyCredentials_, at + shownProxyCredentials_.size())) {
    text.replace(at, proxyCredentials_.size(), shownProxyCredentials_);
  }
  return text;
}

bool Transfer::wentThroughProxy() const {
  if (env_.httpsProxy.empty()) return false;
  char* effective = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
  UrlHandle url(curl_url());
  char* host = nullptr;
  if (effective == nullptr || url == nullptr ||
      curl_url_set(url.get(), CURLUPART_URL, effective, 0) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return false;
  }
  std::string_view name = host;
  if (name.starts_with('[') && name.ends_with(']')) name = name.substr(1, name.size() - 2);
  bool proxied = !matchesNoProxy(name, noProxy_);
  curl_free(host);
  return proxied;
}

std::string Transfer::failureReason(CURLcode code) const {
  std::string reason;
  if (code == CURLE_ABORTED_BY_CALLBACK && !limitBroken_.empty()) {
    reason = limitBroken_;
  } else if (errorBuffer_[0] == '\0') {
    reason = curl_easy_strerror(code);
  } else {
    // libcurl's detailed messages may quote the proxy address whole.
    reason = masked(errorBuffer_);
  }
  // libcurl names the host it failed to reach, which may be the proxy's,
  // mostly without saying so.
  std::string lower = reason;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("proxy") == std::string::npos && wentThroughProxy()) {
    reason += " (through the proxy " + shownProxy_ + ")";
  }
  return reason;
}

// libcurl hands over the TLS context of a new connection once the path to
// the server (TCP, and a proxy's tunnel) is up and the handshake begins.
CURLcode Transfer::onTlsStart(CURL*, void*, void* self) {
  static_cast<Transfer*>(self)->tlsStarted_ = Clock::now();
  return CURLE_OK;
}

int Transfer::onProgress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* transfer = static_cast<Transfer*>(self);
  long headerBytes = 0;
  long requestBytes = 0;
  curl_easy_getinfo(transfer->easy_, CURLINFO_HEADER_SIZE, &headerBytes);
  curl_easy_getinfo(transfer->easy_, CURLINFO_REQUEST_SIZE, &requestBytes);
  curl_off_t payload = dlnow + ulnow + requestBytes;
  transfer->limitBroken_ = transfer->checkLimits(payload + headerBytes, payload);
  return transfer->limitBroken_.empty() ? 0 : 1;
}

std::string Transfer::checkLimits(curl_off_t moved, curl_off_t payload) {
  auto now = Clock::now();
  if (now > deadline_.at) return "transfer took longer than " + describe(deadline_.limit);
  // Until the first byte of the request or response moves, the connection
  // is being set up (a reused connection moves bytes at once).
  if (moved == 0) {
    if (tlsStarted_ != Clock::time_point{}) {
      curl_off_t tlsDoneUs = 0;
      curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &tlsDoneUs);
      if (tlsDoneUs == 0 && now - tlsStarted_ > settings_.tlsHandshakeTimeout) {
        return "TLS handshake timeout after " + describe(settings_.tlsHandshakeTimeout);
      }
    } else {
      curl_off_t connectedUs = 0;
      curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connectedUs);
      if (connectedUs == 0 && now - started_ > settings_.connectTimeout) {
        return "connect timeout after " + describe(settings_.connectTimeout);
      }
    }
    return {};
  }
  return checkSpeed(now, payload);
}

// The average is taken over the last lowSpeedTime (a little more, since
// the samples are spaced), from the moment the connection is up.
std::string Transfer::checkSpeed(Clock::time_point now, curl_off_t payload) {
  const auto window = settings_.lowSpeedTime;
  if (window.count() <= 0) return {};
  if (payloadSamples_.empty() || now - payloadSamples_.back().first >= window / 60) {
    payloadSamples_.emplace_back(now, payload);
  }
  while (payloadSamples_.size() > 1 && now - payloadSamples_[1].first >= window) {
    payloadSamples_.pop_front();
  }
  const auto& [since, then] = payloadSamples_.front();
  auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
  if (span < window) return {};
  if ((payload - then) * 1000 >= settings_.lowSpeedLimit * span.count()) return {};
  return "transfer slower than " + std::to_string(settings_.lowSpeedLimit) + " bytes/s for " +
         describe(window);
}

}  // namespace http
