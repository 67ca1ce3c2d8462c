/*
 * Exercises the S3 client against a scripted HTTPS server process, checking three things: the
 * result or exact error text, the requests that reached the wire, and the waits between attempts.
 * A test passes FaultServer a JSON list of answers, which the server uses up one per request
 * before falling back to a default answer, so the order of calls in a test must match its script.
 * The fixture's client() fixes the jitter at 0.5 and records waits instead of sleeping, which
 * makes backoff exact and fast. FaultServer::requests() returns the whole history, so the counts
 * compared later in a test are running totals.
 */
#include "platform/s3/client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>

#include "platform/s3/sigv4.h"
#include "tests/support/server_process.h"

namespace {

using std::chrono::nanoseconds;
using testing_support::ServerProcess;
using testing_support::TempDir;

using testing_support::TestAuthority;
::testing::Environment* const kAuthority = ::testing::AddGlobalTestEnvironment(
    new TestAuthority({"acct.localhost", "*.acct.localhost"}));

// One request as the fault server saw it.
struct Seen {
  std::string method;
  std::string target;
  // Kept as a list rather than a map, so a header sent twice stays visible to the tests that
  // compare the full set of names.
  std::vector<std::pair<std::string, std::string>> headers;

  // Matches the name exactly, case included, and takes the first hit. The placeholder lets a
  // failed comparison tell a missing header from one sent with an empty value.
  std::string header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return "<absent>";
  }
};

// Runs the Python server as a child process and reads back the requests it reports. Tests check
// started() before they ask for an endpoint, since the port in endpoint() and host() comes from
// the running process.
class FaultServer {
 public:
  // `script` is a JSON array of answers taken in order, and `otherwise` answers the requests after
  // it has run out. The default "{}" is a plain success, so a retry the test did not foresee turns
  // an expected error into an ok result.
  explicit FaultServer(const std::string& script, const std::string& otherwise = "{}")
      : process_({"/usr/bin/python3",
                  std::string(CVSYNC_SOURCE_DIR) + "/tests/servers/s3_fault_server.py", "--cert",
                  TestAuthority::file("server.pem"), "--key", TestAuthority::file("server.key"),
                  "--script", script, "--otherwise", otherwise}) {}

  bool started() const { return process_.started(); }
  std::string endpoint() const {
    return "https://acct.localhost:" + std::to_string(process_.port());
  }
  // The bucket becomes a label in front of the endpoint's host, which is why the test certificate
  // also has to cover the wildcard "*.acct.localhost".
  std::string host(const std::string& bucket) const {
    return bucket + ".acct.localhost:" + std::to_string(process_.port());
  }

  // The requests reported so far, waiting up to `waitMillis` for more.
  std::vector<Seen> requests(int waitMillis = 200) {
    // A report is one tab-separated line: the word REQUEST, the method, the target, a fourth field
    // that is not kept, then one field per header. Lines of another shape are skipped.
    for (const auto& line : process_.readLines(waitMillis)) {
      std::stringstream in(line);
      std::string field;
      std::vector<std::string> fields;
      while (std::getline(in, field, '\t')) fields.push_back(field);
      if (fields.size() < 4 || fields[0] != "REQUEST") continue;
      Seen s{fields[1], fields[2], {}};
      for (std::size_t i = 4; i < fields.size(); ++i) {
        // Splits at the first ": ", so a value that contains the same two characters stays whole.
        std::size_t sep = fields[i].find(": ");
        s.headers.emplace_back(fields[i].substr(0, sep), fields[i].substr(sep + 2));
      }
      seen_.push_back(std::move(s));
    }
    // Earlier requests are kept and returned again: after an upload of three attempts and one of a
    // single attempt, the size is 4, not 1.
    return seen_;
  }

 private:
  ServerProcess process_;
  std::vector<Seen> seen_;
};

// Gives each test a small file open for reading and a client whose waits land in waits_. The sleep
// function captures the fixture, so a client from here must not outlive its test.
class S3ClientFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    body_ = files_.file("body.pdf");
    // These are 13 bytes, the Content-Length expected on uploads further down.
    testing_support::writeFile(body_, "%PDF-1.7 body");
    fd_ = ::open(body_.c_str(), O_RDONLY);
    ASSERT_GE(fd_, 0);
  }
  // GoogleTest also calls this when SetUp failed; fd_ is then -1 and close() merely returns an
  // error.
  void TearDown() override { ::close(fd_); }

  std::unique_ptr<s3::Client> client(const std::string& endpoint) {
    s3::ClientConfig c;
    c.region = "auto";
    c.credentials = {"AKTEST", "SKTEST"};
    c.baseEndpoint = endpoint;
    // A constant draw makes the waits predictable: 0.5 gives 1 s, then 2 s.
    c.random = [] { return 0.5; };
    c.sleep = [this](nanoseconds d) { waits_.push_back(d); };
    return std::make_unique<s3::Client>(std::move(c));
  }

  // All uploads of a test share fd_, so they depend on the client rewinding it: a body read to its
  // end by one attempt would otherwise be empty for the next.
  Status put(s3::Client& c, const std::string& key = "cv/en.pdf") {
    return c.putObject({"docs", key, fd_, "application/pdf"});
  }

  TempDir files_;
  std::string body_;
  int fd_ = -1;
  std::vector<nanoseconds> waits_;
};

const char* k503 = R"({"status": 503})";

// Three 503 answers use up all attempts. The fourth request, past the end of the script, gets the
// default success.
TEST_F(S3ClientFaults, ServiceUnavailableThreeTimes) {
  FaultServer server(std::string("[") + k503 + "," + k503 + "," + k503 + "]");
  ASSERT_TRUE(server.started());
  auto c = client(server.endpoint());
  Status st = put(*c);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "operation error S3: PutObject, exceeded maximum number of attempts, 3, https response "
            "error StatusCode: 503, RequestID: , HostID: , api error ServiceUnavailable: Service "
            "Unavailable");
  // Three attempts have two gaps. The ceiling doubles from 2 s to 4 s, and the draw of 0.5 takes
  // half of each: 1 s and 2 s.
  EXPECT_EQ(waits_, (std::vector<nanoseconds>{std::chrono::seconds(1), std::chrono::seconds(2)}));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  const std::string invocation = seen[0].header("Amz-Sdk-Invocation-Id");
  EXPECT_EQ(invocation.size(), 36u);
  // In the 8-4-4-4-12 text form the version digit follows 8 + 1 + 4 + 1 = 14 characters, hence
  // index 14.
  EXPECT_EQ(invocation[14], '4');  // a version-4 UUID
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    EXPECT_EQ(s.method, "PUT");
    EXPECT_EQ(s.target, "/cv/en.pdf?x-id=PutObject");
    // The id names the whole operation and stays the same over its attempts; only the attempt
    // number in Amz-Sdk-Request moves.
    EXPECT_EQ(s.header("Amz-Sdk-Invocation-Id"), invocation);
    EXPECT_EQ(s.header("Amz-Sdk-Request"), "attempt=" + std::to_string(i + 1) + "; max=3");
    EXPECT_EQ(s.header("Host"), server.host("docs"));
    EXPECT_EQ(s.header("Content-Type"), "application/pdf");
    EXPECT_EQ(s.header("Content-Length"), "13");
    EXPECT_EQ(s.header("X-Amz-Content-Sha256"), "UNSIGNED-PAYLOAD");
    EXPECT_EQ(s.header("Accept-Encoding"), "identity");
    std::string auth = s.header("Authorization");
    EXPECT_EQ(auth.rfind("AWS4-HMAC-SHA256 Credential=AKTEST/", 0), 0u) << auth;
    // Signed names are lower case and sorted. User-Agent is sent but left out of the signature, as
    // the full list of names below shows.
    EXPECT_NE(
        auth.find("/auto/s3/aws4_request, SignedHeaders=accept-encoding;amz-sdk-invocation-id;"
                  "amz-sdk-request;content-length;content-type;host;x-amz-content-sha256;"
                  "x-amz-date, Signature="),
        std::string::npos)
        << auth;
    std::vector<std::string> names;
    for (const auto& h : s.headers) names.push_back(h.first);
    // Sorting makes the check independent of the order in which the headers were sent.
    std::sort(names.begin(), names.end());
    // Exactly these: no checksum headers, no Accept, no Expect below 2 MiB.
    EXPECT_EQ(names, (std::vector<std::string>{"Accept-Encoding", "Amz-Sdk-Invocation-Id",
                                               "Amz-Sdk-Request", "Authorization", "Content-Length",
                                               "Content-Type", "Host", "User-Agent",
                                               "X-Amz-Content-Sha256", "X-Amz-Date"}));
  }

  // The next upload has an invocation id of its own.
  ASSERT_TRUE(put(*c).ok());
  seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[3].header("Amz-Sdk-Invocation-Id"), invocation);
  EXPECT_EQ(seen[3].header("Amz-Sdk-Request"), "attempt=1; max=3");
}

// Each case scripts a single answer. If the client tried again it would meet the default success,
// so the error itself, the request count of 1 and the empty waits_ all show that it stopped. The
// 301 and 307 cases also show that a Location header is not followed. Where an answer has no body,
// the code is the status text without its spaces: "Temporary Redirect" becomes TemporaryRedirect.
TEST_F(S3ClientFaults, RefusalsThatAreNotRetried) {
  struct Case {
    std::string step;
    std::string message;
  };
  const Case cases[] = {
      {R"({"status": 403, "headers": {"X-Amz-Request-Id": "REQ1", "X-Amz-Id-2": "HOST1"},
           "body": "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>"})",
       "operation error S3: PutObject, https response error StatusCode: 403, RequestID: REQ1, "
       "HostID: HOST1, api error AccessDenied: Access Denied"},
      {R"({"status": 400, "body": "<Error><Code>Bad</Code><Message>x</Mess></Error>"})",
       "operation error S3: PutObject, https response error StatusCode: 400, RequestID: , HostID: "
       ", error while deserializing xml error response : Start-end tags mismatch"},
      {R"({"status": 301, "headers": {"Location": "https://elsewhere.example/"},
           "body": "<Error><Code>PermanentRedirect</Code><Message>Go away</Message></Error>"})",
       "operation error S3: PutObject, https response error StatusCode: 301, RequestID: , HostID: "
       ", api error PermanentRedirect: Go away"},
      {R"({"status": 307, "headers": {"Location": "https://elsewhere.example/"}})",
       "operation error S3: PutObject, https response error StatusCode: 307, RequestID: , HostID: "
       ", api error TemporaryRedirect: Temporary Redirect"},
  };
  for (const auto& c : cases) {
    FaultServer server("[" + c.step + "]");
    ASSERT_TRUE(server.started());
    // A new client per case keeps its connections, clock offset and retry budget from carrying
    // over to the next one.
    Status st = put(*client(server.endpoint()));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_EQ(server.requests().size(), 1u) << c.step;
  }
  EXPECT_TRUE(waits_.empty());
}

TEST_F(S3ClientFaults, ConnectionClosedBeforeAnswering) {
  FaultServer server(R"([{"close": true}, {"close": true}, {"close": true}])");
  ASSERT_TRUE(server.started());
  Status st = put(*client(server.endpoint()));
  ASSERT_FALSE(st.ok());
  // Status code 0 stands for no answer at all. The text after this prefix is the transport's own
  // wording, so the test only requires that there is some.
  const std::string prefix =
      "operation error S3: PutObject, exceeded maximum number of attempts, 3, https response error "
      "StatusCode: 0, RequestID: , HostID: , request send failed, Put \"https://" +
      server.host("docs") + "/cv/en.pdf?x-id=PutObject\": ";
  EXPECT_EQ(st.error().message().substr(0, prefix.size()), prefix) << st.error().message();
  EXPECT_GT(st.error().message().size(), prefix.size());
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(waits_.size(), 2u);
}

// The top-level domain .invalid is reserved and never resolves, so this needs no server. Unlike a
// closed connection, a failed name lookup is final: no wait and no "exceeded maximum number of
// attempts" in the message.
TEST_F(S3ClientFaults, UnresolvableHostIsTriedOnce) {
  Status st = put(*client("https://acct.cvsync-test.invalid"));
  ASSERT_FALSE(st.ok());
  const std::string prefix =
      "operation error S3: PutObject, https response error StatusCode: 0, RequestID: , HostID: , "
      "request send failed, Put "
      "\"https://docs.acct.cvsync-test.invalid/cv/en.pdf?x-id=PutObject\": ";
  EXPECT_EQ(st.error().message().substr(0, prefix.size()), prefix) << st.error().message();
  EXPECT_TRUE(waits_.empty());
}

// Reads a timestamp such as 20240102T030405Z. timegm takes the fields as UTC, where mktime would
// shift them by the machine's time zone.
std::time_t parseAmzDate(const std::string& s) {
  std::tm tm{};
  strptime(s.c_str(), "%Y%m%dT%H%M%SZ", &tm);
  return timegm(&tm);
}

// The script serves three uploads: a skew refusal and its successful retry, one plain success,
// then three signature mismatches. The running totals are therefore 2, 3 and 6 requests.
TEST_F(S3ClientFaults, ClockSkewIsLearnedFromTheStoreDate) {
  const std::string skewed =
      R"({"status": 403, "date_offset": 3600,
          "body": "<Error><Code>RequestTimeTooSkewed</Code><Message>too skewed</Message></Error>"})";
  const std::string badSignature =
      R"({"status": 403, "date_offset": 3600,
          "body": "<Error><Code>SignatureDoesNotMatch</Code><Message>no match</Message></Error>"})";
  FaultServer server("[" + skewed + ", {}, {}, " + badSignature + "," + badSignature + "," +
                     badSignature + "]");
  ASSERT_TRUE(server.started());
  auto c = client(server.endpoint());
  Status st = put(*c);
  ASSERT_TRUE(st.ok()) << st.error().message();
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  std::time_t now = std::time(nullptr);
  // The tolerance of 60 s absorbs a slow run yet is far below the 3600 s shift, so a signature
  // made with the wrong clock cannot pass.
  EXPECT_NEAR(double(parseAmzDate(seen[0].header("X-Amz-Date"))), double(now), 60);
  EXPECT_NEAR(double(parseAmzDate(seen[1].header("X-Amz-Date"))), double(now + 3600), 60);
  EXPECT_EQ(waits_.size(), 1u);

  // The offset, once used, signs the first attempt of later uploads.
  ASSERT_TRUE(put(*c).ok());
  seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NEAR(double(parseAmzDate(seen[2].header("X-Amz-Date"))), double(now + 3600), 60);

  // With the store's clock that far ahead, a signature mismatch counts as
  // clock skew and is retried.
  st = put(*c);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "operation error S3: PutObject, exceeded maximum number of attempts, 3, Probable clock "
            "skew error: https response error StatusCode: 403, RequestID: , HostID: , api error "
            "SignatureDoesNotMatch: no match");
  EXPECT_EQ(server.requests().size(), 6u);
}

// Reads of an object go through the same signing, retries and connection
// as uploads.
TEST_F(S3ClientFaults, HeadObjectReportsTheObjectOrItsAbsence) {
  FaultServer server(
      R"([{"status": 503}, {"headers": {"ETag": "\"0123abc\""}, "body": "twelve bytes"},
          {"status": 404}])");
  ASSERT_TRUE(server.started());
  auto c = client(server.endpoint());
  auto head = c->headObject({"docs", "cv/en.pdf"});
  ASSERT_TRUE(head.ok()) << head.error().message();
  EXPECT_TRUE(head->found);
  // The body "twelve bytes" is 12 characters long. HEAD transfers none of it, so the size has to
  // come from Content-Length.
  EXPECT_EQ(head->size, 12);
  EXPECT_EQ(head->etag, "\"0123abc\"");
  EXPECT_EQ(waits_.size(), 1u);

  auto missing = c->headObject({"docs", "cv/gone.pdf"});
  ASSERT_TRUE(missing.ok()) << missing.error().message();
  EXPECT_FALSE(missing->found);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].method, "HEAD");
    EXPECT_EQ(seen[i].header("Host"), server.host("docs"));
    EXPECT_EQ(seen[i].header("User-Agent"), "cvsync-s3/1.0 os/linux lang/c++ api/s3#HeadObject m/E");
    std::vector<std::string> names;
    for (const auto& h : seen[i].headers) names.push_back(h.first);
    std::sort(names.begin(), names.end());
    // Compared with an upload, Content-Length and Content-Type are gone because no body is sent.
    EXPECT_EQ(names, (std::vector<std::string>{"Accept-Encoding", "Amz-Sdk-Invocation-Id",
                                               "Amz-Sdk-Request", "Authorization", "Host",
                                               "User-Agent", "X-Amz-Content-Sha256", "X-Amz-Date"}));
    EXPECT_NE(seen[i].header("Authorization")
                  .find("SignedHeaders=accept-encoding;amz-sdk-invocation-id;amz-sdk-request;host;"
                        "x-amz-content-sha256;x-amz-date, Signature="),
              std::string::npos);
  }
  // Unlike PutObject and GetObject, HeadObject adds no x-id query to the target.
  EXPECT_EQ(seen[0].target, "/cv/en.pdf");
  EXPECT_EQ(seen[1].header("Amz-Sdk-Request"), "attempt=2; max=3");
  EXPECT_EQ(seen[1].header("Amz-Sdk-Invocation-Id"), seen[0].header("Amz-Sdk-Invocation-Id"));
  EXPECT_EQ(seen[2].target, "/cv/gone.pdf");
}

// The cases run in script order on one client. The first uses two answers, the closed connection
// and its retry, so four cases and the final NoSuchBucket call make 6 requests.
TEST_F(S3ClientFaults, GetObjectFeedsItsSinkWithinItsLimit) {
  const std::string noSuchBucket =
      R"({"status": 404, "body": "<Error><Code>NoSuchBucket</Code><Message>The specified bucket does not exist</Message></Error>"})";
  FaultServer server(R"([{"close": true}, {"body": "0123456789"}, {"body": "0123456789"},
                         {"body": "0123456789"},
                         {"status": 404, "body": "<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>"},
                         )" + noSuchBucket + "]");
  ASSERT_TRUE(server.started());
  auto c = client(server.endpoint());
  std::string body;
  s3::BodySink collect = [&](std::int64_t offset, std::string_view bytes) {
    // Cutting the text back to `offset` drops what a failed attempt delivered, since the retry
    // starts again at 0. A gap would be padded with zero bytes and fail the comparison.
    body.resize(static_cast<std::size_t>(offset));
    body.append(bytes);
  };
  struct Case {
    std::int64_t limit;
    bool found;
    std::int64_t received;
    bool truncated;
    std::string body;
  };
  // A limit of 10 on a 10-byte body is not truncation; only a longer body sets the flag, as the
  // limit of 4 does. In the 404 case the body stays empty, so the error document never reaches the
  // sink.
  const Case cases[] = {
      {100, true, 10, false, "0123456789"},  // after a connection that closed
      {10, true, 10, false, "0123456789"},
      {4, true, 4, true, "0123"},
      {100, false, 0, false, ""},
  };
  for (const Case& k : cases) {
    body.clear();
    auto got = c->getObject({"docs", "cv/en.pdf", k.limit, collect});
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->found, k.found) << k.limit;
    EXPECT_EQ(got->received, k.received) << k.limit;
    EXPECT_EQ(got->truncated, k.truncated) << k.limit;
    EXPECT_EQ(body, k.body) << k.limit;
  }
  // Only the closed connection caused a wait; cutting a body short and a missing key are both
  // final results.
  EXPECT_EQ(waits_.size(), 1u);

  auto noBucket = c->getObject({"docs", "cv/en.pdf", 100, collect});
  ASSERT_FALSE(noBucket.ok());
  EXPECT_EQ(noBucket.error().message(),
            "operation error S3: GetObject, https response error StatusCode: 404, RequestID: , "
            "HostID: , api error NoSuchBucket: The specified bucket does not exist");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 6u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, "/cv/en.pdf?x-id=GetObject");
  }
}

// An answer to HEAD has no body, so no error code can name a skewed clock:
// the store's Date on the refusal does.
TEST_F(S3ClientFaults, RefusedHeadIsClockSkewOnlyWhenTheStoreClockDisagrees) {
  FaultServer server(R"([{"status": 403, "date_offset": 3600}, {"headers": {"ETag": "\"e\""}},
                         {"status": 403, "date_offset": 3600}])");
  ASSERT_TRUE(server.started());
  auto c = client(server.endpoint());
  auto head = c->headObject({"docs", "cv/en.pdf"});
  ASSERT_TRUE(head.ok()) << head.error().message();
  EXPECT_EQ(head->etag, "\"e\"");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NEAR(double(parseAmzDate(seen[1].header("X-Amz-Date"))), double(std::time(nullptr) + 3600), 60);

  // Signed with the store's time, a refusal is a refusal: tried once.
  auto refused = c->headObject({"docs", "cv/en.pdf"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "operation error S3: HeadObject, https response error StatusCode: 403, RequestID: , "
            "HostID: , api error Forbidden: Forbidden");
  EXPECT_EQ(server.requests().size(), 3u);
}

// The budget belongs to the client, so all uploads must share one. 50 uploads with two retries at
// 5 tokens spend 50 * 2 * 5 = 500, and the next upload cannot pay for its first retry.
TEST_F(S3ClientFaults, RetryBudgetRunsOut) {
  FaultServer server("[]", k503);
  ASSERT_TRUE(server.started());
  auto c = client(server.endpoint());
  // Each failed upload spends two retries of 5 tokens from the 500.
  for (int i = 0; i < 50; ++i) {
    Status st = put(*c);
    ASSERT_FALSE(st.ok());
    ASSERT_NE(st.error().message().find("exceeded maximum number of attempts, 3"),
              std::string::npos);
    server.requests(5);  // keep the server's output pipe from filling up
  }
  Status st = put(*c);
  ASSERT_FALSE(st.ok());
  // The failure that wanted a retry comes first, then the reason none was made. The attempts were
  // not used up, so the "exceeded maximum" phrase is absent.
  EXPECT_EQ(st.error().message(),
            "operation error S3: PutObject, https response error StatusCode: 503, RequestID: , "
            "HostID: , api error ServiceUnavailable: Service Unavailable\nfailed to get rate limit "
            "token, retry quota exceeded, 0 available, 5 requested");
  // 50 uploads of 3 attempts make 150 requests, plus the single attempt of the last one.
  EXPECT_EQ(server.requests().size(), 151u);
}

// Does without the fixture so that config.sleep stays empty and the client uses its real sleep.
// Two 503 answers force both waits before the default success.
TEST(S3ClientTiming, WaitsReallyHappen) {
  FaultServer server(std::string("[") + k503 + "," + k503 + "]");
  ASSERT_TRUE(server.started());
  TempDir dir;
  testing_support::writeFile(dir.file("f"), "x");
  int fd = ::open(dir.file("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  s3::ClientConfig config;
  config.region = "auto";
  config.credentials = {"AKTEST", "SKTEST"};
  config.baseEndpoint = server.endpoint();
  config.random = [] { return 0.1; };  // waits of 0.2 s and 0.4 s
  s3::Client c(std::move(config));
  auto start = std::chrono::steady_clock::now();
  Status st = c.putObject({"docs", "k", fd, "text/plain"});
  auto elapsed = std::chrono::steady_clock::now() - start;
  ::close(fd);
  ASSERT_TRUE(st.ok()) << st.error().message();
  // 0.2 s and 0.4 s add up to the 600 ms lower bound. The upper bound is loose to allow for a slow
  // machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(600));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
