/*
 * Pins the exact error texts and codes built from a status, two id headers and a body, along with
 * the text for a request that got no answer. Most cases sit in one table, while malformed XML has
 * its own test because the parser's wording isn't fixed here.
 */
#include "platform/s3/response_error.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  int status;
  const char* requestIdHeader;
  const char* hostIdHeader;
  const char* body;
  const char* message;
  const char* code;
};

TEST(S3ResponseError, LayeredTexts) {
  // The first two rows show where the ids come from: headers win over the body's BODYREQ and
  // BODYHOST, which step in when the headers are empty. The empty body with 503 and the blank one
  // with 500 both fall back to the status text. InvalidRequest and TooManyParts lack the "api
  // error " lead. Status 599 has no text to fall back to, so code and message both end as
  // "UnknownError".
  const Case cases[] = {
      {403, "REQ1", "HOST1",
       "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code><Message>Access Denied</Message>"
       "<RequestId>BODYREQ</RequestId><HostId>BODYHOST</HostId></Error>",
       "https response error StatusCode: 403, RequestID: REQ1, HostID: HOST1, api error "
       "AccessDenied: Access Denied",
       "AccessDenied"},
      {404, "", "",
       "<Error><Code>NoSuchBucket</Code><Message>The bucket does not exist</Message>"
       "<RequestId>BODYREQ</RequestId><HostId>BODYHOST</HostId></Error>",
       "https response error StatusCode: 404, RequestID: BODYREQ, HostID: BODYHOST, api error "
       "NoSuchBucket: The bucket does not exist",
       "NoSuchBucket"},
      {503, "R", "", "",
       "https response error StatusCode: 503, RequestID: R, HostID: , api error "
       "ServiceUnavailable: Service Unavailable",
       "ServiceUnavailable"},
      {500, "", "", "  \n",
       "https response error StatusCode: 500, RequestID: , HostID: , api error "
       "InternalServerError: Internal Server Error",
       "InternalServerError"},
      {400, "", "", "<Error><Code>BadThing</Code></Error>",
       "https response error StatusCode: 400, RequestID: , HostID: , api error BadThing: "
       "UnknownError",
       "BadThing"},
      {400, "", "", "<Error><Message>went wrong</Message></Error>",
       "https response error StatusCode: 400, RequestID: , HostID: , api error UnknownError: went "
       "wrong",
       "UnknownError"},
      {400, "", "", "<Error><Code>InvalidRequest</Code><Message>no good</Message></Error>",
       "https response error StatusCode: 400, RequestID: , HostID: , InvalidRequest: no good",
       "InvalidRequest"},
      {400, "", "", "<Error><Code>TooManyParts</Code><Message>m</Message></Error>",
       "https response error StatusCode: 400, RequestID: , HostID: , TooManyParts: m",
       "TooManyParts"},
      {599, "", "", "",
       "https response error StatusCode: 599, RequestID: , HostID: , api error UnknownError: "
       "UnknownError",
       "UnknownError"},
  };
  for (const auto& c : cases) {
    auto f = s3::responseError(c.status, c.requestIdHeader, c.hostIdHeader, c.body);
    EXPECT_EQ(f.error.message(), c.message);
    EXPECT_EQ(f.code, c.code);
    // The inner error has to stay reachable as an object, not just be quoted in the text.
    ASSERT_NE(f.error.cause(), nullptr);
  }
}

TEST(S3ResponseError, MalformedXmlBody) {
  // The closing tag doesn't match its opening one, so parsing fails, and the X inside must not
  // come back as the code.
  auto f = s3::responseError(500, "R", "H", "<Error><Code>X</Cod></Error>");
  const std::string prefix =
      "https response error StatusCode: 500, RequestID: R, HostID: H, error while deserializing "
      "xml error response : ";
  EXPECT_EQ(f.error.message().substr(0, prefix.size()), prefix);
  EXPECT_GT(f.error.message().size(), prefix.size());  // the parser's reason follows
  EXPECT_EQ(f.code, "");
}

TEST(S3ResponseError, SendError) {
  Error e = s3::sendError(R"(Put "https://b.example/k?x-id=PutObject": Connection refused)");
  EXPECT_EQ(e.message(),
            "https response error StatusCode: 0, RequestID: , HostID: , request send failed, "
            R"(Put "https://b.example/k?x-id=PutObject": Connection refused)");
}

}  // namespace
