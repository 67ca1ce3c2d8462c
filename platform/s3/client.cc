#include "platform/s3/client.h"

#include <netdb.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <thread>

#include "platform/http/curl_handles.h"
#include "platform/http/transport.h"
#include "platform/s3/endpoint.h"
#include "platform/s3/response_error.h"
#include "platform/s3/retry.h"
#include "platform/text/hex.h"

namespace s3 {
namespace {

constexpr const char* kUserAgentStart = "cvsync-s3/1.0 os/linux lang/c++ api/s3#";
constexpr std::int64_t kExpectContinueFrom = 2 * 1024 * 1024;
constexpr std::size_t kMaxErrorBody = 1 << 20;
// An attempt may take this long, plus the time its body needs at
// kSlowestTransfer bytes a second.
constexpr std::chrono::minutes kAttemptTimeLimit{10};
constexpr std::int64_t kSlowestTransfer = 1024 * 1024;

http::TransportSettings transportSettings() {
  http::TransportSettings s;
  s.connectTimeout = std::chrono::seconds(30);
  s.tlsHandshakeTimeout = std::chrono::seconds(10);
  s.idleConnectionAge = std::chrono::seconds(90);
  s.tcpKeepAlive = std::chrono::seconds(30);
  // A store that moves less than 1 KiB/s over a minute is treated as gone,
  // so that a stalled transfer fails (and is retried) instead of hanging the run.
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
  std::string out = text::lowerHex({reinterpret_cast<const char*>(b), sizeof b});
  for (std::size_t dash : {20, 16, 12, 8}) out.insert(dash, 1, '-');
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

Error operationError(std::string_view operation, const Error& cause) {
  return Error::withCause("operation error S3: " + std::string(operation) + ", " + cause.message(),
                          cause);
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

// The status of a status line ("HTTP/1.1 200 OK", "HTTP/2 404"); 0 when
// it has none.
int statusOf(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

// One operation on one object: what stays the same over its attempts.
struct ObjectRequest {
  std::string operation;  // "PutObject", "HeadObject", "GetObject"
  std::string method;     // "PUT", "HEAD", "GET"
  std::string url;
  std::string host;   // the Host header: the address's host, default port dropped
  std::string path;
  std::string query;  // sent and signed as is, without "?"; may be empty
  std::string invocationId;
  // PutObject: the body.
  int fd = -1;
  std::int64_t length = 0;
  std::string contentType;
  // GetObject: where the body goes, and how much of it.
  const BodySink* sink = nullptr;
  std::int64_t limit = 0;

  bool sendsBody() const { return method == "PUT"; }
  // How the transport's messages name the request: "Put", "Head", "Get".
  std::string verb() const {
    std::string v = method;
    for (std::size_t i = 1; i < v.size(); ++i) v[i] = static_cast<char>(v[i] - 'A' + 'a');
    return v;
  }
};

// What an answered attempt said.
struct Answer {
  bool found = true;  // false: a read of an object the store does not hold
  std::int64_t contentLength = -1;
  std::string etag;
  std::int64_t received = 0;
  bool truncated = false;
};

// The response of one attempt, as the callbacks collect it.
struct Exchange {
  const ObjectRequest* request = nullptr;
  int readErrno = 0;
  int status = 0;
  std::string requestId;
  std::string hostId;
  std::string date;
  std::int64_t contentLength = -1;
  std::string etag;
  std::string errorBody;
  std::int64_t received = 0;  // of a 2xx body, handed to the sink
  bool truncated = false;     // the body went past the request's limit

  static std::size_t read(char* buf, std::size_t size, std::size_t n, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    for (;;) {
      ssize_t got = ::read(ex->request->fd, buf, size * n);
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
    return ::lseek(ex->request->fd, static_cast<off_t>(offset), origin) < 0 ? CURL_SEEKFUNC_FAIL
                                                                            : CURL_SEEKFUNC_OK;
  }

  static std::size_t header(char* data, std::size_t size, std::size_t n, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    std::string_view line(data, size * n);
    if (line.substr(0, 5) == "HTTP/") {  // a new response (after 100 Continue)
      Exchange next;
      next.request = ex->request;
      next.readErrno = ex->readErrno;
      next.status = statusOf(line);
      *ex = std::move(next);
    } else if (startsWithNoCase(line, "x-amz-request-id:")) {
      ex->requestId = trimmed(line.substr(17));
    } else if (startsWithNoCase(line, "x-amz-id-2:")) {
      ex->hostId = trimmed(line.substr(11));
    } else if (startsWithNoCase(line, "date:")) {
      ex->date = trimmed(line.substr(5));
    } else if (startsWithNoCase(line, "etag:")) {
      ex->etag = trimmed(line.substr(5));
    } else if (startsWithNoCase(line, "content-length:")) {
      std::string value = trimmed(line.substr(15));
      char* end = nullptr;
      long long length = std::strtoll(value.c_str(), &end, 10);
      ex->contentLength = !value.empty() && *end == '\0' && length >= 0 ? length : -1;
    }
    return size * n;
  }

  // A 2xx body goes to the request's sink, as much as its limit allows;
  // any other body is an error body, kept up to kMaxErrorBody.
  static std::size_t write(char* data, std::size_t size, std::size_t n, void* self) {
    auto* ex = static_cast<Exchange*>(self);
    std::size_t total = size * n;
    const ObjectRequest& req = *ex->request;
    if (req.sink != nullptr && ex->status >= 200 && ex->status < 300) {
      auto take = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(total), req.limit - ex->received));
      if (take > 0) (*req.sink)(ex->received, std::string_view(data, take));
      ex->received += static_cast<std::int64_t>(take);
      if (take < total) {
        ex->truncated = true;
        return 0;  // ends the transfer
      }
      return total;
    }
    std::size_t room = kMaxErrorBody - std::min(kMaxErrorBody, ex->errorBody.size());
    ex->errorBody.append(data, std::min(room, total));
    return total;
  }
};

}  // namespace

struct Client::Impl {
  explicit Impl(ClientConfig c)
      : config(std::move(c)),
        transfer(transportSettings()),
        easy(http::newEasyHandle()),
        retry(config.random) {}

  // The request of `operation` on the object, or the error that keeps it
  // from being sent.
  Result<ObjectRequest> request(std::string operation, std::string method, std::string query,
                                const std::string& bucket, const std::string& key) const;
  // Sends `req` with retries: the answer of the attempt that was answered,
  // or the error of the last one.
  Result<Answer> send(const ObjectRequest& req);
  // One attempt signed at the local time plus `offset`; nothing when the
  // store answered 2xx, or 404 to a read of a missing object.
  std::optional<AttemptFailure> attempt(const ObjectRequest& req, int number,
                                        std::chrono::seconds offset, Answer& answer);

  ClientConfig config;
  http::Transfer transfer;
  http::EasyHandle easy;
  RetryPolicy retry;
  std::chrono::seconds clockOffset{0};                     // store time minus local time, once used
  std::optional<std::chrono::seconds> lastMeasuredOffset;    // of the current operation
  std::optional<std::chrono::seconds> latestMeasuredOffset;  // of any operation
};

Result<ObjectRequest> Client::Impl::request(std::string operation, std::string method,
                                            std::string query, const std::string& bucket,
                                            const std::string& key) const {
  if (key.empty()) {
    return operationError(
        operation, Error::withCause("serialization failed: input member Key must not be empty",
                                    Error("input member Key must not be empty")));
  }
  auto addr = resolveObject(config.baseEndpoint, bucket, key);
  if (!addr) {
    return operationError(operation, Error::withCause("failed to resolve service endpoint, " +
                                                          addr.error().message(),
                                                      addr.error()));
  }
  ObjectRequest req;
  req.operation = std::move(operation);
  req.method = std::move(method);
  req.query = std::move(query);
  req.host = addr->host;
  std::string defaultPort = addr->scheme == "https" ? ":443" : ":80";
  if (req.host.size() > defaultPort.size() && req.host.ends_with(defaultPort)) {
    req.host.resize(req.host.size() - defaultPort.size());
  }
  req.path = addr->path;
  req.url = addr->scheme + "://" + req.host + req.path + (req.query.empty() ? "" : "?" + req.query);
  req.invocationId = newInvocationId();
  return req;
}

std::optional<AttemptFailure> Client::Impl::attempt(const ObjectRequest& req, int number,
                                                    std::chrono::seconds offset, Answer& answer) {
  auto failed = [](Error e, bool timeout = false) {
    AttemptFailure f(std::move(e));
    f.transport = AttemptFailure::Transport::failed;
    f.timeout = timeout;
    return f;
  };
  if (!easy) return failed(sendError("out of memory"));
  if (req.sendsBody() && ::lseek(req.fd, 0, SEEK_SET) < 0) {
    return failed(sendError(Error::fromErrno("seek", "body", errno).message()));
  }

  std::time_t signingTime = std::time(nullptr) + offset.count();
  std::vector<Header> headers = {{"Host", req.host}};
  if (req.sendsBody()) {
    headers.push_back({"Content-Type", req.contentType});
    headers.push_back({"Content-Length", std::to_string(req.length)});
  }
  headers.insert(headers.end(),
                 {
                     {"X-Amz-Content-Sha256", "UNSIGNED-PAYLOAD"},
                     {"X-Amz-Date", amzDate(signingTime)},
                     {"Amz-Sdk-Invocation-Id", req.invocationId},
                     {"Amz-Sdk-Request", "attempt=" + std::to_string(number) +
                                             "; max=" + std::to_string(RetryPolicy::kMaxAttempts)},
                     {"Accept-Encoding", "identity"},
                 });
  bool expectContinue = req.sendsBody() && req.length >= kExpectContinueFrom;
  if (expectContinue) headers.push_back({"Expect", "100-continue"});
  SigningRequest toSign{req.method, req.path, req.query, headers, "UNSIGNED-PAYLOAD"};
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
  if (req.sendsBody() && !expectContinue) listed = listed && http::appendHeader(list, "Expect:");
  if (!listed) return failed(sendError("out of memory"));

  CURL* h = easy.get();
  Exchange ex;
  ex.request = &req;
  if (Status st = transfer.prepare(h); !st) {
    return failed(sendError(req.verb() + " \"" + req.url + "\": " + st.error().message()));
  }
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  // The path goes out exactly as it was signed: libcurl would otherwise
  // resolve dot segments in it, and the store would refuse the signature.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  if (req.sendsBody()) {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.length));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Exchange::read);
    curl_easy_setopt(h, CURLOPT_READDATA, &ex);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Exchange::seek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &ex);
    curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Exchange::header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Exchange::write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  std::string userAgent = kUserAgentStart + req.operation + " m/E";
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);

  std::int64_t bodyBytes = req.sendsBody() ? req.length : req.limit;
  auto bodyTime = std::chrono::seconds((bodyBytes + kSlowestTransfer - 1) / kSlowestTransfer);
  CURLcode code = transfer.perform(transfer.deadlineAfter(kAttemptTimeLimit + bodyTime));
  std::optional<std::chrono::seconds> measured;
  if (!ex.date.empty()) {
    std::time_t server = curl_getdate(ex.date.c_str(), nullptr);
    if (server > 0) measured = std::chrono::seconds(server - std::time(nullptr));
    if (measured) lastMeasuredOffset = latestMeasuredOffset = measured;
  }
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && ex.truncated)) {
    std::string reason = ex.readErrno != 0
                             ? Error::fromErrno("read", "body", ex.readErrno).message()
                             : transfer.failureReason(code);
    // Besides a read error of the body, only a broken time limit aborts.
    bool timeout = code == CURLE_OPERATION_TIMEDOUT ||
                   (code == CURLE_ABORTED_BY_CALLBACK && ex.readErrno == 0);
    AttemptFailure f =
        failed(sendError(req.verb() + " \"" + req.url + "\": " + reason), timeout);
    if (code == CURLE_COULDNT_RESOLVE_HOST) f.transport = resolveFailure(req.host);
    if (code == CURLE_COULDNT_RESOLVE_PROXY) f.transport = AttemptFailure::Transport::hostNotFound;
    return f;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status < 300) {
    answer = {true, ex.contentLength, ex.etag, ex.received, ex.truncated};
    return std::nullopt;
  }

  ResponseFailure refused =
      responseError(static_cast<int>(status), ex.requestId, ex.hostId, ex.errorBody);
  // NotFound is what an answer without a body (to HEAD) reads as.
  if (status == 404 && !req.sendsBody() &&
      (refused.code == "NoSuchKey" || refused.code == "NotFound")) {
    answer.found = false;
    return std::nullopt;
  }
  AttemptFailure f(std::move(refused.error));
  f.status = static_cast<int>(status);
  f.code = std::move(refused.code);
  // An answer to HEAD has no body to name a skewed clock; the store's Date
  // on a refusal has to tell instead.
  bool skewed = isClockSkewError(f.code, offset) ||
                (status == 403 && ex.errorBody.empty() && measured &&
                 isClockSkewed(*measured, offset));
  if (skewed) {
    f.declaredRetryable = true;
    f.error = Error::withCause("Probable clock skew error: " + f.error.message(), f.error);
  }
  return f;
}

Result<Answer> Client::Impl::send(const ObjectRequest& req) {
  lastMeasuredOffset.reset();
  int retryTokens = 0;
  for (int number = 1;; ++number) {
    std::chrono::seconds offset = clockOffset;
    if (number > 1 && lastMeasuredOffset) {
      offset = *lastMeasuredOffset;
      clockOffset = offset;  // a used offset serves later operations too
    }
    Answer answer;
    std::optional<AttemptFailure> failure = attempt(req, number, offset, answer);
    if (!failure) {
      retry.onSuccess(retryTokens);
      return answer;
    }
    if (!isRetryable(*failure)) return operationError(req.operation, failure->error);
    if (number >= RetryPolicy::kMaxAttempts) {
      return operationError(req.operation,
                            Error::withCause("exceeded maximum number of attempts, " +
                                                 std::to_string(number) + ", " +
                                                 failure->error.message(),
                                             failure->error));
    }
    auto tokens = retry.takeRetryTokens(failure->timeout);
    if (!tokens) {
      return operationError(req.operation, Error::withCause(failure->error.message() + "\n" +
                                                                "failed to get rate limit token, " +
                                                                tokens.error().message(),
                                                            failure->error));
    }
    retryTokens = *tokens;
    config.sleep(retry.backoff(number));
  }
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
  Result<ObjectRequest> req =
      impl_->request("PutObject", "PUT", "x-id=PutObject", input.bucket, input.key);
  if (!req) return req.error();
  off_t end = ::lseek(input.body, 0, SEEK_END);
  if (end < 0 || ::lseek(input.body, 0, SEEK_SET) < 0) {
    return operationError(req->operation, Error::wrap("failed to measure the body",
                                                      Error::fromErrno("seek", "body", errno)));
  }
  req->fd = input.body;
  req->length = end;
  req->contentType = input.contentType;
  Result<Answer> answer = impl_->send(*req);
  if (!answer) return answer.error();
  return {};
}

Result<HeadObjectOutput> Client::headObject(const HeadObjectInput& input) {
  Result<ObjectRequest> req = impl_->request("HeadObject", "HEAD", "", input.bucket, input.key);
  if (!req) return req.error();
  Result<Answer> answer = impl_->send(*req);
  if (!answer) return answer.error();
  return HeadObjectOutput{answer->found, answer->contentLength, answer->etag};
}

Result<GetObjectOutput> Client::getObject(const GetObjectInput& input) {
  Result<ObjectRequest> req =
      impl_->request("GetObject", "GET", "x-id=GetObject", input.bucket, input.key);
  if (!req) return req.error();
  req->sink = &input.sink;
  req->limit = input.limit;
  Result<Answer> answer = impl_->send(*req);
  if (!answer) return answer.error();
  return GetObjectOutput{answer->found, answer->received, answer->truncated};
}

}  // namespace s3
