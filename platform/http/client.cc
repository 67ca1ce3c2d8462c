#include "platform/http/client.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/http/gzip_decoder.h"
#include "platform/http/status_text.h"
#include "platform/text/quote.h"

namespace http {
namespace {

constexpr int kMaxRequests = 10;
// A redirect's body is read up to this size so that its connection can be
// reused; a longer one closes the connection instead.
constexpr size_t kRedirectBodyDrained = 2048;
// Content-Length is trusted for a reservation up to this size only; a body
// that really is longer grows the buffer as it arrives.
constexpr curl_off_t kMaxReservation = curl_off_t(1) << 30;

std::string urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
  std::string result = text;
  curl_free(text);
  return result;
}

// `url` without user information and fragment: what is requested, and what
// a Referer reveals. Null when out of memory.
UrlHandle withoutCredentials(CURLU* url) {
  UrlHandle copy(curl_url_dup(url));
  if (copy == nullptr) return copy;
  curl_url_set(copy.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return copy;
}

// `url` as errors show it: its password masked.
std::string shownUrl(CURLU* url) {
  UrlHandle copy(curl_url_dup(url));
  if (copy == nullptr) return {};
  if (!urlPart(copy.get(), CURLUPART_PASSWORD).empty()) {
    curl_url_set(copy.get(), CURLUPART_PASSWORD, "***", 0);
  }
  return urlPart(copy.get(), CURLUPART_URL);
}

Error requestError(std::string_view op, std::string_view url, std::string_view reason) {
  std::string message(op);
  message += ' ';
  text::appendQuoted(message, url);
  message.append(": ").append(reason);
  return Error(std::move(message));
}

bool isFollowedRedirect(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\r\n";
  size_t begin = s.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(space) - begin + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Adds one field value to the values of the same name before it, the way
// several fields of one name combine into one list.
void appendValue(std::string& values, std::string_view value) {
  if (value.empty()) return;
  if (!values.empty()) values += ", ";
  values += value;
}

const char* userAgent() {
  static const std::string agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
  return agent.c_str();
}

// The state of one request/response exchange, fed by libcurl's callbacks.
class Exchange {
 public:
  enum class Body { Unknown, Read, Drain, Skip };

  Exchange(CURL* easy, const WantBody& wantBody, std::size_t maxBodySize)
      : easy_(easy), wantBody_(wantBody), maxBodySize_(maxBodySize) {}

  static size_t onHeader(char* data, size_t, size_t size, void* self) {
    return static_cast<Exchange*>(self)->header(std::string_view(data, size)) ? size : 0;
  }
  static size_t onData(char* data, size_t, size_t size, void* self) {
    return static_cast<Exchange*>(self)->bodyData(std::string_view(data, size)) ? size : 0;
  }

  bool headDone() const { return headDone_; }
  Body body() const { return body_; }
  // Why the exchange itself cut the answer short: a head that cannot be
  // trusted, or a body that is not kept; empty when it did not.
  const std::string& refusal() const { return refusal_; }
  const std::string& location() const { return location_; }
  // Whether a body read in full is whole: an encoded one must have reached
  // the end of its encoding.
  Status bodyEnded() const { return gzip_ != nullptr ? gzip_->finish() : Status(); }
  Response& response() { return response_; }

 private:
  // The fields of a response that the exchange looks at.
  enum class Field { Other, Location, ContentType, ContentEncoding, ContentLength };

  static Field fieldNamed(std::string_view name) {
    if (equalsIgnoringCase(name, "location")) return Field::Location;
    if (equalsIgnoringCase(name, "content-type")) return Field::ContentType;
    if (equalsIgnoringCase(name, "content-encoding")) return Field::ContentEncoding;
    if (equalsIgnoringCase(name, "content-length")) return Field::ContentLength;
    return Field::Other;
  }

  // Returns false to stop the transfer. After the final head, the lines are
  // trailers, where only a Content-Type counts: it describes the body too.
  bool header(std::string_view line) {
    if (!headDone_ && line.starts_with("HTTP/")) {
      startHead(trim(line));
      return true;
    }
    if (trim(line).empty()) return headDone_ || endHead();
    if (line.front() == ' ' || line.front() == '\t') {
      // A folded line continues the field before it.
      if (lastField_ == Field::ContentType) response_.contentType.append(" ").append(trim(line));
      if (lastField_ == Field::ContentEncoding) contentEncoding_.append(" ").append(trim(line));
      return true;
    }
    size_t colon = line.find(':');
    // Space before the colon is read past, as a proxy would remove it.
    lastField_ = colon == std::string_view::npos ? Field::Other : fieldNamed(trim(line.substr(0, colon)));
    std::string_view value = colon == std::string_view::npos ? "" : trim(line.substr(colon + 1));
    if (headDone_ && lastField_ != Field::ContentType) return true;
    switch (lastField_) {
      case Field::Location:
        if (location_.empty()) location_ = value;
        break;
      case Field::ContentType:
        appendValue(response_.contentType, value);
        break;
      case Field::ContentEncoding:
        appendValue(contentEncoding_, value);
        break;
      case Field::ContentLength:
        return sameLength(value);
      case Field::Other:
        break;
    }
    return true;
  }

  // "HTTP/1.1 404 Not Found": the server's own status text over HTTP/1;
  // HTTP/2 and later carry no reason phrase, so the standard one serves.
  void startHead(std::string_view statusLine) {
    size_t space = statusLine.find(' ');
    std::string_view protocol = statusLine.substr(0, space);
    std::string_view status = space == std::string_view::npos ? "" : statusLine.substr(space + 1);
    status.remove_prefix(std::min(status.find_first_not_of(' '), status.size()));
    long code = 0;
    for (size_t i = 0; i < status.size() && status[i] >= '0' && status[i] <= '9'; ++i) {
      code = code * 10 + (status[i] - '0');
    }
    response_.code = code;
    response_.contentType.clear();
    contentEncoding_.clear();
    contentLength_.clear();
    lastField_ = Field::Other;
    if (protocol.starts_with("HTTP/1.")) {
      response_.status = status;
    } else {
      response_.status = std::to_string(code);
      response_.status.append(" ").append(statusText(code));
    }
    location_.clear();
  }

  // Content-Length fields, or the values of a list in one, that differ leave
  // the body's end in doubt, and a client that believes either of them can be
  // handed a body that is not the one sent: such an answer is refused. Equal
  // repetitions are harmless.
  bool sameLength(std::string_view values) {
    while (!values.empty()) {
      size_t comma = values.find(',');
      std::string_view value = trim(values.substr(0, comma));
      values = comma == std::string_view::npos ? "" : values.substr(comma + 1);
      // 007 and 7 are one length.
      while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
      if (contentLength_.empty()) {
        contentLength_ = value;
      } else if (value != contentLength_) {
        return refuse("malformed answer: Content-Length fields that differ (" + contentLength_ + " and " +
                      std::string(value) + ")");
      }
    }
    return true;
  }

  bool endHead() {
    if (response_.code >= 100 && response_.code < 200) return true;  // interim; the real head follows
    headDone_ = true;
    if (isFollowedRedirect(response_.code) && !location_.empty()) {
      body_ = Body::Drain;
      return true;
    }
    try {
      if (!wantBody_(response_)) {
        body_ = Body::Skip;
        return false;
      }
      body_ = Body::Read;
      if (Status decodable = chooseDecoding(); !decodable.ok()) return refuse(decodable.error().message());
      curl_off_t length = -1;
      curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      // An encoded body's length says nothing certain about its decoded size.
      if (gzip_ == nullptr && length > 0 && std::uint64_t(length) > maxBodySize_) return refuse(tooLarge());
      if (gzip_ == nullptr && length > 0) response_.body.reserve(size_t(std::min(length, kMaxReservation)));
    } catch (const std::bad_alloc&) {
      body_ = Body::Read;  // reported as the body's failure
      return refuse("out of memory");
    }
    return true;
  }

  bool refuse(std::string reason) {
    refusal_ = std::move(reason);
    return false;
  }

  // Only gzip is asked for; a body in any other encoding cannot be read.
  Status chooseDecoding() {
    std::string_view rest = contentEncoding_;
    int codings = 0;
    bool gzip = false;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view coding = trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
      if (coding.empty() || equalsIgnoringCase(coding, "identity")) continue;
      ++codings;
      gzip = equalsIgnoringCase(coding, "gzip") || equalsIgnoringCase(coding, "x-gzip");
    }
    if (codings == 0) return {};
    if (codings > 1 || !gzip) return Error("response body in an unsupported encoding: " + contentEncoding_);
    gzip_ = std::make_unique<GzipDecoder>();
    return {};
  }

  std::string tooLarge() const {
    constexpr std::size_t kMiB = 1024 * 1024;
    std::string size = maxBodySize_ % kMiB == 0 ? std::to_string(maxBodySize_ / kMiB) + " MiB"
                                                 : std::to_string(maxBodySize_) + " bytes";
    return "response body larger than " + size;
  }

  bool bodyData(std::string_view data) {
    switch (body_) {
      case Body::Read: {
        auto keep = [this](std::string_view decoded) { return keepBody(decoded); };
        Status kept = gzip_ != nullptr ? gzip_->feed(data, keep) : keep(data);
        return kept.ok() || refuse(kept.error().message());
      }
      case Body::Drain:
        drained_ += data.size();
        return drained_ <= kRedirectBodyDrained;
      case Body::Unknown:
      case Body::Skip:
        break;
    }
    return false;
  }

  Status keepBody(std::string_view decoded) {
    if (decoded.size() > maxBodySize_ - response_.body.size()) return Error(tooLarge());
    try {
      response_.body.append(decoded);
    } catch (const std::bad_alloc&) {
      return Error("out of memory");
    }
    return {};
  }

  CURL* easy_;
  const WantBody& wantBody_;
  std::size_t maxBodySize_;
  Response response_;
  std::string location_;
  std::string contentEncoding_;
  std::string contentLength_;  // the first Content-Length of the head
  Field lastField_ = Field::Other;
  std::unique_ptr<GzipDecoder> gzip_;
  bool headDone_ = false;
  Body body_ = Body::Unknown;
  size_t drained_ = 0;
  std::string refusal_;
};

}  // namespace

Client::Client(const TransportSettings& settings, const GetLimits& limits)
    : limits_(limits), transfer_(settings), easy_(newEasyHandle()) {}

Result<Response> Client::get(const std::string& url, const WantBody& wantBody) {
  UrlHandle current(curl_url());
  if (current == nullptr || easy_ == nullptr) return requestError("Get", url, "out of memory");
  // libcurl's default "Accept: */*" is dropped: the request carries only
  // the client's essential headers.
  if (headers_ == nullptr && !appendHeader(headers_, "Accept:")) {
    return requestError("Get", url, "out of memory");
  }
  // The path is sent as given: dot segments in it are not resolved away.
  if (CURLUcode rc = curl_url_set(current.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS); rc != CURLUE_OK) {
    return requestError("parse", url, curl_url_strerror(rc));
  }
  std::string referer;
  const Deadline deadline = limits_.timeLimit.count() > 0
                                          ? transfer_.deadlineAfter(limits_.timeLimit)
                                          : Deadline{};
  for (int request = 1;; ++request) {
    UrlHandle target = withoutCredentials(current.get());
    if (target == nullptr) return requestError("Get", shownUrl(current.get()), "out of memory");
    if (Status ready = transfer_.prepare(easy_.get()); !ready.ok()) {
      return requestError("Get", shownUrl(current.get()), ready.error().message());
    }
    CURL* easy = easy_.get();
    Exchange exchange(easy, wantBody, limits_.maxBodySize);
    curl_easy_setopt(easy, CURLOPT_CURLU, target.get());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
    // libcurl asks for gzip but leaves the body encoded: its decoder takes
    // a stream that breaks off for a complete one.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent());
    if (!referer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, referer.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    CURLcode rc = transfer_.perform(deadline);

    if (!exchange.headDone()) {
      std::string reason = rc == CURLE_OK ? "no response" : transfer_.failureReason(rc);
      if (!exchange.refusal().empty()) reason = exchange.refusal();
      return requestError("Get", shownUrl(current.get()), reason);
    }
    if (exchange.body() != Exchange::Body::Drain) {
      Response& response = exchange.response();
      if (exchange.body() == Exchange::Body::Read && rc != CURLE_OK) {
        response.bodyRead =
            Error(exchange.refusal().empty() ? transfer_.failureReason(rc) : exchange.refusal());
      } else if (exchange.body() == Exchange::Body::Read) {
        response.bodyRead = exchange.bodyEnded();
      }
      return std::move(response);
    }

    UrlHandle next(curl_url_dup(current.get()));
    if (next == nullptr) return requestError("Get", shownUrl(current.get()), "out of memory");
    if (CURLUcode uc = curl_url_set(next.get(), CURLUPART_URL, exchange.location().c_str(), 0);
        uc != CURLUE_OK) {
      std::string reason = "failed to parse Location header ";
      text::appendQuoted(reason, exchange.location());
      reason.append(": ").append(curl_url_strerror(uc));
      return requestError("Get", shownUrl(current.get()), reason);
    }
    if (request == kMaxRequests) {
      return requestError("Get", shownUrl(next.get()), "stopped after 10 redirects");
    }
    if (urlPart(current.get(), CURLUPART_SCHEME) == "https" &&
        urlPart(next.get(), CURLUPART_SCHEME) == "http") {
      return requestError("Get", shownUrl(next.get()), "refused a redirect from https to plain http");
    }
    referer = urlPart(target.get(), CURLUPART_URL);
    current = std::move(next);
  }
}

}  // namespace http
