#include "platform/s3/client.h"

#include <netdb.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <thread>

#include "platform/http/curl_handles.h"
#include "platform/http/transport.h"
#include "platform/s3/endpoint.h"
#include "platform/s3/response_error.h"
#include "platform/s3/retry.h"

namespace s3 {
namespace {

constexpr const char* kUserAgent = "cvsync-s3/1.0 os/linux lang/c++ api/s3#PutObject m/E";
constexpr std::int64_t kExpectContinueFrom = 2 * 1024 * 1024;
constexpr std::size_t kMaxErrorBody = 1 << 20;
// An attempt may take this long, plus the time its body needs at
// kSlowestUpload bytes a second.
constexpr std::chrono::minutes kAttemptTimeLimit{10};
constexpr std::int64_t kSlowestUpload = 1024 * 1024;

http::TransportSettings transportSettings() {
  http::TransportSettings s;
  s.connectTimeout = std::chrono::seconds(30);
  s.tlsHandshakeTimeout = std::chrono::seconds(10);
  s.idleConnectionAge = std::chrono::seconds(90);
  s.tcpKeepAlive = std::chrono::seconds(30);
  // A store that moves less than 1 KiB/s over a minute is treated as gone,
  // so that a stalled upload fails (and is retried) instead of hanging the run.
  s.lowSpeedLimit = 1024;
  s.lowSpeedTime = std::chrono::seconds(60);
  s.tls12Minimum = true;
  return s;
}

// A random version-4 UUID.
std::string newInvocationId() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) {
    std::random_device rd;
    for (auto& byte : b) byte = static_cast<unsigned char>(rd());
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[b[i] >> 4];
    out += kDigits[b[i] & 0xf];
  }
  return out;
}

// libcurl reports every failed lookup alike; asking the resolver again
// tells a name that does not exist from a resolver that failed for now.
AttemptFailure::Transport resolveFailure(const std::string& hostAndPort) {
  std::string host = hostAndPort.substr(0, hostAndPort.rfind(':'));
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, nullptr, &found);
  if (found != nullptr) ::freeaddrinfo(found);
  return rc == EAI_AGAIN ? AttemptFailure::Transport::resolveFailed
                         : AttemptFailure::Transport::hostNotFound;
}

Error operationError(const Error& cause) {
  return Error::withCause("operation error S3: PutObject, " + cause.message(), cause);
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    char b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

// The response of one attempt, as the callbacks collect it.
struct Exchange {
  int fd = -1;
  int readErrno = 0;
  std::string requestId;
  std::string hostId;
  std::string date;
  std::string body;

  static std::size_t read(char* buf, std::size_t size, std::size_t n, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    for (;;) {
      ssize_t got = ::read(ex->fd, buf, size * n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      ex->readErrno = errno;
      return CURL_READFUNC_ABORT;
    }
  }

  // libcurl rewinds the body itself when it must send it again on the same
  // attempt (a reused connection found closed).
  static int seek(void* self, curl_off_t offset, int origin) {
    auto* ex = static_cast<Exchange*>(self);
    return ::lseek(ex->fd, static_cast<off_t>(offset), origin) < 0 ? CURL_SEEKFUNC_FAIL
                                                                   : CURL_SEEKFUNC_OK;
  }

  static std::size_t header(char* data, std::size_t size, std::size_t n, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    std::string_view line(data, size * n);
    if (line.substr(0, 5) == "HTTP/") {  // a new response (after 100 Continue)
      ex->requestId.clear();
      ex->hostId.clear();
      ex->date.clear();
    } else if (startsWithNoCase(line, "x-amz-request-id:")) {
      ex->requestId = trimmed(line.substr(17));
    } else if (startsWithNoCase(line, "x-amz-id-2:")) {
      ex->hostId = trimmed(line.substr(11));
    } else if (startsWithNoCase(line, "date:")) {
      ex->date = trimmed(line.substr(5));
    }
    return size * n;
  }

  static std::size_t write(char* data, std::size_t size, std::size_t n, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    std::size_t room = kMaxErrorBody - std::min(kMaxErrorBody, ex->body.size());
    ex->body.append(data, std::min(room, size * n));
    return size * n;
  }
};

// Fixed parts of one PutObject, the same for every attempt.
struct PutRequest {
  std::string url;
  std::string host;  // the Host header: the address's host, default port dropped
  std::string path;
  std::string contentType;
  std::int64_t length = 0;
  int fd = -1;
  std::string invocationId;
};

}  // namespace

struct Client::Impl {
  explicit Impl(ClientConfig c)
      : config(std::move(c)),
        transfer(transportSettings()),
        easy(http::newEasyHandle()),
        retry(config.random) {}

  // One attempt signed at the local time plus `offset`; nothing when the
  // store answered 2xx.
  std::optional<AttemptFailure> attempt(const PutRequest& req, int number,
                                        std::chrono::seconds offset);

  ClientConfig config;
  http::Transfer transfer;
  http::EasyHandle easy;
  RetryPolicy retry;
  std::chrono::seconds clockOffset{0};                     // store time minus local time, once used
  std::optional<std::chrono::seconds> lastMeasuredOffset;  // of the current upload
  std::optional<std::chrono::seconds> latestMeasuredOffset;  // of any upload
};

std::optional<AttemptFailure> Client::Impl::attempt(const PutRequest& req, int number,
                                                    std::chrono::seconds offset) {
  auto failed = [](Error e, bool timeout = false) {
    AttemptFailure f(std::move(e));
    f.transport = AttemptFailure::Transport::failed;
    f.timeout = timeout;
    return f;
  };
  if (!easy) return failed(sendError("out of memory"));
  if (::lseek(req.fd, 0, SEEK_SET) < 0) {
    return failed(sendError(Error::fromErrno("seek", "body", errno).message()));
  }

  std::time_t signingTime = std::time(nullptr) + offset.count();
  std::vector<Header> headers = {
      {"Host", req.host},
      {"Content-Type", req.contentType},
      {"Content-Length", std::to_string(req.length)},
      {"X-Amz-Content-Sha256", "UNSIGNED-PAYLOAD"},
      {"X-Amz-Date", amzDate(signingTime)},
      {"Amz-Sdk-Invocation-Id", req.invocationId},
      {"Amz-Sdk-Request",
       "attempt=" + std::to_string(number) + "; max=" + std::to_string(RetryPolicy::kMaxAttempts)},
      {"Accept-Encoding", "identity"},
  };
  if (req.length >= kExpectContinueFrom) headers.push_back({"Expect", "100-continue"});
  SigningRequest toSign{"PUT", req.path, "x-id=PutObject", headers, "UNSIGNED-PAYLOAD"};
  std::string authorization =
      authorizationV4(config.credentials, config.region, "s3", signingTime, toSign);

  http::HeaderList list;
  bool listed = true;
  for (const auto& h : headers) {
    if (h.name == "Content-Length") continue;  // libcurl writes it from the file size
    listed = listed && http::appendHeader(list, (h.name + ": " + h.value).c_str());
  }
  listed = listed && http::appendHeader(list, ("Authorization: " + authorization).c_str());
  // Keep libcurl from adding headers of its own choosing.
  listed = listed && http::appendHeader(list, "Accept:");
  if (req.length < kExpectContinueFrom) listed = listed && http::appendHeader(list, "Expect:");
  if (!listed) return failed(sendError("out of memory"));

  CURL* h = easy.get();
  Exchange ex;
  ex.fd = req.fd;
  if (Status st = transfer.prepare(h); !st) {
    return failed(sendError("Put \"" + req.url + "\": " + st.error().message()));
  }
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  // The path goes out exactly as it was signed: libcurl would otherwise
  // resolve dot segments in it, and the store would refuse the signature.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.length));
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &Exchange::read);
  curl_easy_setopt(h, CURLOPT_READDATA, &ex);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Exchange::seek);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, &ex);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L);

  auto bodyTime = std::chrono::seconds((req.length + kSlowestUpload - 1) / kSlowestUpload);
  CURLcode code = transfer.perform(transfer.deadlineAfter(kAttemptTimeLimit + bodyTime));
  if (!ex.date.empty()) {
    std::time_t server = curl_getdate(ex.date.c_str(), nullptr);
    if (server > 0) {
      lastMeasuredOffset = std::chrono::seconds(server - std::time(nullptr));
      latestMeasuredOffset = lastMeasuredOffset;
    }
  }
  if (code != CURLE_OK) {
    std::string reason = ex.readErrno != 0
                             ? Error::fromErrno("read", "body", ex.readErrno).message()
                             : transfer.failureReason(code);
    // Besides a read error of the body, only a broken time limit aborts.
    bool timeout = code == CURLE_OPERATION_TIMEDOUT ||
                   (code == CURLE_ABORTED_BY_CALLBACK && ex.readErrno == 0);
    AttemptFailure f = failed(sendError("Put \"" + req.url + "\": " + reason), timeout);
    if (code == CURLE_COULDNT_RESOLVE_HOST) f.transport = resolveFailure(req.host);
    if (code == CURLE_COULDNT_RESOLVE_PROXY) f.transport = AttemptFailure::Transport::hostNotFound;
    return f;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300) return std::nullopt;

  ResponseFailure refused =
      responseError(static_cast<int>(status), ex.requestId, ex.hostId, ex.body);
  AttemptFailure f(std::move(refused.error));
  f.status = static_cast<int>(status);
  f.code = std::move(refused.code);
  if (isClockSkewError(f.code, offset)) {
    f.declaredRetryable = true;
    f.error = Error::withCause("Probable clock skew error: " + f.error.message(), f.error);
  }
  return f;
}

Client::Client(ClientConfig config) {
  if (!config.random) {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    config.random = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
  }
  if (!config.sleep) {
    config.sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
  }
  impl_ = std::make_unique<Impl>(std::move(config));
}

Client::~Client() = default;

std::optional<std::chrono::seconds> Client::measuredClockOffset() const {
  return impl_->latestMeasuredOffset;
}

Status Client::putObject(const PutObjectInput& input) {
  if (input.key.empty()) {
    return operationError(
        Error::withCause("serialization failed: input member Key must not be empty",
                         Error("input member Key must not be empty")));
  }
  auto addr = resolveObject(impl_->config.baseEndpoint, input.bucket, input.key);
  if (!addr)
    return operationError(Error::withCause(
        "failed to resolve service endpoint, " + addr.error().message(), addr.error()));

  PutRequest req;
  req.fd = input.body;
  req.contentType = input.contentType;
  off_t end = ::lseek(input.body, 0, SEEK_END);
  if (end < 0 || ::lseek(input.body, 0, SEEK_SET) < 0) {
    return operationError(
        Error::wrap("failed to measure the body", Error::fromErrno("seek", "body", errno)));
  }
  req.length = end;
  req.host = addr->host;
  std::string defaultPort = addr->scheme == "https" ? ":443" : ":80";
  if (req.host.size() > defaultPort.size() &&
      req.host.compare(req.host.size() - defaultPort.size(), defaultPort.size(), defaultPort) ==
          0) {
    req.host.resize(req.host.size() - defaultPort.size());
  }
  req.path = addr->path;
  req.url = addr->scheme + "://" + req.host + req.path + "?x-id=PutObject";
  req.invocationId = newInvocationId();

  impl_->lastMeasuredOffset.reset();
  int retryTokens = 0;
  for (int number = 1;; ++number) {
    std::chrono::seconds offset = impl_->clockOffset;
    if (number > 1 && impl_->lastMeasuredOffset) {
      offset = *impl_->lastMeasuredOffset;
      impl_->clockOffset = offset;  // a used offset serves later uploads too
    }
    std::optional<AttemptFailure> failure = impl_->attempt(req, number, offset);
    if (!failure) {
      impl_->retry.onSuccess(retryTokens);
      return {};
    }
    if (!isRetryable(*failure)) return operationError(failure->error);
    if (number >= RetryPolicy::kMaxAttempts) {
      return operationError(Error::withCause("exceeded maximum number of attempts, " +
                                                 std::to_string(number) + ", " +
                                                 failure->error.message(),
                                             failure->error));
    }
    auto tokens = impl_->retry.takeRetryTokens(failure->timeout);
    if (!tokens) {
      return operationError(Error::withCause(failure->error.message() + "\n" +
                                                 "failed to get rate limit token, " +
                                                 tokens.error().message(),
                                             failure->error));
    }
    retryTokens = *tokens;
    impl_->config.sleep(impl_->retry.backoff(number));
  }
}

}  // namespace s3
