/*
 * Checks object addressing through tables of inputs and expected results: the choice between host
 * and path style, the escaping of keys, and the refusal of unusable endpoints. The loops call
 * resolveObject directly, so no request is sent.
 */
#include "platform/s3/endpoint.h"

#include <gtest/gtest.h>

namespace {

// Bucket, host and path are std::string because some rows build them at run time from the 63 and
// 64 byte names.
struct AddressCase {
  const char* endpoint;
  std::string bucket;
  const char* key;
  std::string host;
  std::string path;
};

TEST(S3Endpoint, BucketNameChoosesTheAddressingStyle) {
  const std::string b63(63, 'b');
  const std::string b64(64, 'b');
  // Several rows break one naming rule at a time: too short, too long, upper case, a dot, an
  // underscore. The empty bucket adds no segment, so the prefix "/" and "/cv/en.pdf" join with a
  // single slash. The IP address row has a hostable name yet keeps it in the path, as an address
  // can't take a label in front.
  const AddressCase cases[] = {
      {"https://acct.r2.example", "docs", "cv/en.pdf", "docs.acct.r2.example", "/cv/en.pdf"},
      {"https://acct.r2.example", "my-docs-2", "en.pdf", "my-docs-2.acct.r2.example", "/en.pdf"},
      {"https://acct.r2.example", "abc", "k", "abc.acct.r2.example", "/k"},
      {"https://acct.r2.example", b63, "k", b63 + ".acct.r2.example", "/k"},
      {"https://acct.localhost:8443", "docs", "k", "docs.acct.localhost:8443", "/k"},
      {"https://acct.r2.example", "ab", "k", "acct.r2.example", "/ab/k"},
      {"https://acct.r2.example", b64, "k", "acct.r2.example", "/" + b64 + "/k"},
      {"https://acct.r2.example", "Docs", "k", "acct.r2.example", "/Docs/k"},
      {"https://acct.r2.example", "my.docs", "k", "acct.r2.example", "/my.docs/k"},
      {"https://acct.r2.example", "my_docs", "k", "acct.r2.example", "/my_docs/k"},
      {"https://acct.r2.example", "my docs/", "k", "acct.r2.example", "/my%20docs%2F/k"},
      {"https://acct.r2.example", "/x", "k", "acct.r2.example", "/%2Fx/k"},
      {"https://acct.r2.example", "", "cv/en.pdf", "acct.r2.example", "/cv/en.pdf"},
      {"https://127.0.0.1:9000", "docs", "k", "127.0.0.1:9000", "/docs/k"},
      {"https://acct.r2.example/base", "docs", "k", "docs.acct.r2.example", "/base/k"},
      {"https://acct.r2.example/base", "Docs", "k", "acct.r2.example", "/base/Docs/k"},
  };
  for (const auto& c : cases) {
    auto a = s3::resolveObject(c.endpoint, c.bucket, c.key);
    ASSERT_TRUE(a.ok()) << a.error().message();
    EXPECT_EQ(a->scheme, "https");
    EXPECT_EQ(a->host, c.host) << c.bucket;
    EXPECT_EQ(a->path, c.path) << c.bucket;
  }
}

TEST(S3Endpoint, KeyEscaping) {
  // The two UTF-8 bytes of the accented letter are escaped one by one. A hex escape in a literal
  // runs on while hex digits follow, so a letter from a to f placed right behind one would change
  // the byte.
  const std::pair<const char*, const char*> cases[] = {
      {"a b/c+d", "/a%20b/c%2Bd"},
      {"r\xc3\xa9sum\xc3\xa9 (1).pdf", "/r%C3%A9sum%C3%A9%20%281%29.pdf"},
      {"~x-y_z.w", "/~x-y_z.w"},
      {"/lead", "//lead"},
      {"a?b#c%d", "/a%3Fb%23c%25d"},
  };
  for (const auto& [key, path] : cases) {
    auto a = s3::resolveObject("https://acct.example", "docs", key);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->path, path) << key;
  }
}

TEST(S3Endpoint, InvalidEndpointsFailWithTheRuleError) {
  const char* endpoints[] = {
      "https://my account.r2.example",  // bad host character
      "https://acct?x.r2.example",      // a query
      "ftp://acct.r2.example",         "acct.r2.example", "https://acct.r2.example:9x",
  };
  for (const char* e : endpoints) {
    auto a = s3::resolveObject(e, "docs", "k");
    ASSERT_FALSE(a.ok()) << e;
    EXPECT_EQ(a.error().message(),
              std::string("endpoint rule error, Custom endpoint `") + e + "` was not a valid URI");
  }
}

}  // namespace
