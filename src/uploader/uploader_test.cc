/*
 * Checks how newR2Uploader() turns a Cloudflare record into an uploader and what that uploader
 * then sends. The NewR2Uploader tests need no server: they compare the bucket name or the exact
 * error text. The UploaderStandIn tests start a local Python S3 server, build uploaders against
 * its port, and judge upload() and check() both by what they return and by the REQUEST and STORED
 * lines the server prints. Those lines pile up in the fixture during a test, so counts and indexes
 * run from the start of the test unless seen_ is cleared.
 */
#include "src/uploader/uploader.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "platform/mime/mime.h"
#include "tests/support/server_process.h"

namespace {

using testing_support::ServerProcess;
using testing_support::TempDir;
using testing_support::writeFile;

// One message covers whichever field is empty, so it lists all four even when a single one is
// absent.
const char* kMissing =
    "missing Cloudflare config (AccountID, PublicAPI, AccessKeyID, SecretAccessKey)";

// An empty `domain` selects the default endpoint: the refusals below show the host then ending in
// r2.cloudflarestorage.com. The server tests pass "localhost:PORT" instead.
Cloudflare config(std::string account, std::string publicAPI, std::string access,
                  std::string secret, std::string domain = "") {
  Cloudflare cf;
  cf.accountID = std::move(account);
  cf.r2.publicAPI = std::move(publicAPI);
  cf.r2.accessKeyID = std::move(access);
  cf.r2.secretAccessKey = std::move(secret);
  cf.endpointDomain = std::move(domain);
  return cf;
}

// Takes the record by value and returns it, so it can wrap config() inside a case table.
Cloudflare withBucket(Cloudflare cf, std::string bucket) {
  cf.r2.bucket = std::move(bucket);
  return cf;
}

// The first five rows have no bucket, so an empty public URL counts as missing there. The last
// three set a bucket and leave the URL empty, and each still lacks the account or one of the two
// keys.
TEST(NewR2Uploader, AnyEmptyFieldIsMissingConfig) {
  const Cloudflare cases[] = {
      config("", "https://pub.example/docs", "ak", "sk"),
      config("acct", "", "ak", "sk"),
      config("acct", "https://pub.example/docs", "", "sk"),
      config("acct", "https://pub.example/docs", "ak", ""),
      config("", "", "", ""),
      // A bucket stands in for the public URL only.
      withBucket(config("", "", "ak", "sk"), "docs"),
      withBucket(config("acct", "", "", "sk"), "docs"),
      withBucket(config("acct", "", "ak", ""), "docs"),
  };
  for (const auto& cf : cases) {
    auto u = newR2Uploader(cf);
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.error().message(), kMissing);
  }
}

// The parser's own message must follow the prefix word for word, including the quoted URL.
TEST(NewR2Uploader, UnparsablePublicApi) {
  // The expected texts are raw strings. In the last row the input holds a real tab character,
  // while the message holds a backslash and a "t", because the URL is quoted with escapes.
  const std::pair<const char*, const char*> cases[] = {
      {"https://pub.example/%zz",
       R"(failed to parse Cloudflare.R2.PublicAPI: parse "https://pub.example/%zz": invalid URL escape "%zz")"},
      {"https://pub example/docs",
       R"(failed to parse Cloudflare.R2.PublicAPI: parse "https://pub example/docs": invalid character " " in host name)"},
      {"https://pub.example:x/docs",
       R"(failed to parse Cloudflare.R2.PublicAPI: parse "https://pub.example:x/docs": invalid port ":x" after host)"},
      {"my docs:1",
       R"(failed to parse Cloudflare.R2.PublicAPI: parse "my docs:1": first path segment in URL cannot contain colon)"},
      {":docs",
       R"(failed to parse Cloudflare.R2.PublicAPI: parse ":docs": missing protocol scheme)"},
      {"https://pub.example/\tdocs",
       R"(failed to parse Cloudflare.R2.PublicAPI: parse "https://pub.example/\tdocs": net/url: invalid control character in URL)"},
  };
  for (const auto& [publicAPI, message] : cases) {
    auto u = newR2Uploader(config("acct", publicAPI, "ak", "sk"));
    ASSERT_FALSE(u.ok()) << publicAPI;
    EXPECT_EQ(u.error().message(), message);
    // The parse error must stay reachable as the cause, not just be pasted into the text.
    EXPECT_NE(u.error().cause(), nullptr);
  }
}

TEST(NewR2Uploader, AConfiguredBucketWinsOverThePublicUrl) {
  // The last row uses the "%zz" URL that fails to parse in the test above. It succeeds here, which
  // shows that the URL is not even parsed once a bucket is set.
  const std::pair<Cloudflare, const char*> cases[] = {
      {withBucket(config("acct", "", "ak", "sk"), "docs"), "docs"},
      {withBucket(config("acct", "https://pub-0123456789abcdef.r2.dev", "ak", "sk"), "docs"), "docs"},
      {withBucket(config("acct", "https://pub.example/other", "ak", "sk"), "docs"), "docs"},
      {withBucket(config("acct", "https://pub.example/%zz", "ak", "sk"), "my docs"), "my docs"},
  };
  for (const auto& [cf, bucket] : cases) {
    auto u = newR2Uploader(cf);
    ASSERT_TRUE(u.ok()) << cf.r2.publicAPI << ": " << u.error().message();
    EXPECT_EQ((*u)->bucketName(), bucket) << cf.r2.publicAPI;
  }
  // A configured bucket is taken literally: no slash is trimmed at either end, so "/docs" is
  // refused here although the path "/docs" of a public URL gives "docs". The message blames
  // R2.Bucket, not PublicAPI.
  for (const char* bucket : {"docs/", "a/b", "/docs"}) {
    auto u = newR2Uploader(withBucket(config("acct", "https://pub.example/docs", "ak", "sk"), bucket));
    ASSERT_FALSE(u.ok()) << bucket;
    EXPECT_EQ(u.error().message(), "invalid bucket name \"" + std::string(bucket) +
                                       "\" from Cloudflare.R2.Bucket: a bucket name is one segment, "
                                       "without \"/\"");
  }
}

TEST(NewR2Uploader, BucketNameIsTheDecodedPathWithoutOneLeadingSlash) {
  // Port, query and fragment play no part in the name. The bare "docs" has no scheme, so it parses
  // as a relative path and there is no leading slash to drop.
  const std::pair<const char*, const char*> cases[] = {
      {"https://pub.example/docs", "docs"},
      {"https://pub.example/my%20docs", "my docs"},
      {"https://other.host:8443/docs?x=1#frag", "docs"},
      {"docs", "docs"},
  };
  for (const auto& [publicAPI, bucket] : cases) {
    auto u = newR2Uploader(config("acct", publicAPI, "ak", "sk"));
    ASSERT_TRUE(u.ok()) << publicAPI << ": " << u.error().message();
    EXPECT_EQ((*u)->bucketName(), bucket) << publicAPI;
  }
}

// Settings that could only fail at the first upload, or never show when
// nothing changes, are refused when the uploader is built.
TEST(NewR2Uploader, RefusesWhatNoUploadCouldUse) {
  // Just one leading slash is dropped before the test for a single segment: "//x" leaves "/x" and
  // is refused, and "/docs/" leaves "docs/". Without a scheme, "pub.example/docs" is a path as a
  // whole, so its host part ends up in the refused name.
  const std::string bucketTail =
      " from Cloudflare.R2.PublicAPI: its path must name the bucket in one segment, as in "
      "https://pub.example.com/<bucket>; or set cloudflare.r2.bucket to the bucket's name";
  // Hosts under r2.dev get their own advice, whatever their path: both the bare address and the
  // one with "/x/" expect this ending, since changing the path would not help there.
  const std::string r2devTail =
      " from Cloudflare.R2.PublicAPI: an r2.dev address names no bucket; set cloudflare.r2.bucket "
      "to the bucket's name";
  // The host is the account ID, a dot and the domain, checked as one string. A space or a scheme
  // in either part spoils it, and so does port 0, which lies just below the allowed range.
  const std::string hostTail =
      ": Cloudflare.AccountID and endpoint_domain must form a host name, with an optional port "
      "from 1 to 65535";
  struct Case {
    Cloudflare cf;
    std::string error;
  } cases[] = {
      {config("acct", "https://pub.example/docs/", "ak", "sk"), "invalid bucket name \"docs/\"" + bucketTail},
      {config("acct", "https://pub.example/a/b", "ak", "sk"), "invalid bucket name \"a/b\"" + bucketTail},
      {config("acct", "https://pub.example//x", "ak", "sk"), "invalid bucket name \"/x\"" + bucketTail},
      {config("acct", "pub.example/docs", "ak", "sk"), "invalid bucket name \"pub.example/docs\"" + bucketTail},
      {config("acct", "https://pub.example", "ak", "sk"), "invalid bucket name \"\"" + bucketTail},
      {config("acct", "https://pub.example/", "ak", "sk"), "invalid bucket name \"\"" + bucketTail},
      {config("acct", "https://pub-0123456789abcdef.r2.dev", "ak", "sk"), "invalid bucket name \"\"" + r2devTail},
      {config("acct", "https://pub-0123456789abcdef.r2.dev/x/", "ak", "sk"), "invalid bucket name \"x/\"" + r2devTail},
      {config("my acct", "https://pub.example/docs", "ak", "sk"),
       "invalid endpoint host \"my acct.r2.cloudflarestorage.com\"" + hostTail},
      {config("https://acct", "https://pub.example/docs", "ak", "sk"),
       "invalid endpoint host \"https://acct.r2.cloudflarestorage.com\"" + hostTail},
      {config("acct", "https://pub.example/docs", "ak", "sk", "https://r2.example"),
       "invalid endpoint host \"acct.https://r2.example\"" + hostTail},
      {config("acct", "https://pub.example/docs", "ak", "sk", "localhost:0"),
       "invalid endpoint host \"acct.localhost:0\"" + hostTail},
  };
  for (const Case& c : cases) {
    auto u = newR2Uploader(c.cf);
    ASSERT_FALSE(u.ok()) << c.error;
    EXPECT_EQ(u.error().message(), c.error);
  }
}

// Computes the digest apart from the uploader and the server, so a match with the last field of a
// STORED line shows that the file's bytes arrived intact. SHA-256 gives 32 bytes, hence 64
// lower-case digits.
std::string sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
  std::string out;
  // Two hex digits and the terminating null. The "%02x" below keeps a leading zero, so byte 10
  // becomes "0a" and not "a".
  char buf[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    out += buf;
  }
  return out;
}

// Empty fields between tabs are kept, so later fields keep their index: "a", tab, tab, "b" gives
// three fields. A tab at the very end adds no empty field, and an empty line gives no fields at
// all.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

using testing_support::TestAuthority;
::testing::Environment* const kAuthority = ::testing::AddGlobalTestEnvironment(
    new TestAuthority({"acct.localhost", "*.acct.localhost"}));

// The bucket stand-in, reached as BUCKET.acct.localhost:PORT over TLS.
class UploaderStandIn : public ::testing::Test {
 protected:
  // Runs before each test, so every test has its own server and empty history. The certificate
  // files come from the global TestAuthority; its names cover both acct.localhost and one label in
  // front of it, which is where the bucket goes. If the server does not start, the fatal assertion
  // keeps the test body from running.
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(CVSYNC_SOURCE_DIR) + "/tests/servers/s3_server.py",
        "--port", "0", "--dir", storage_.path(), "--access-key", "AKTEST", "--secret",
        "secret/key+1", "--endpoint-host", "acct.localhost", "--cert",
        TestAuthority::file("server.pem"), "--key", TestAuthority::file("server.key")});
    ASSERT_TRUE(server_->started());
  }

  // Account "acct" and domain "localhost:PORT" join to the host the server was told to answer for,
  // and the default secret equals the server's. A failure is recorded with EXPECT, because ASSERT
  // cannot be used in a function that returns a value; the caller gets null and must test for it.
  std::unique_ptr<r2Uploader> uploader(const std::string& publicAPI,
                                       const std::string& secret = "secret/key+1") {
    auto u = newR2Uploader(config("acct", publicAPI, "AKTEST", secret,
                                  "localhost:" + std::to_string(server_->port())));
    EXPECT_TRUE(u.ok());
    return u.ok() ? std::move(*u) : nullptr;
  }

  // The server's lines of kind `kind` ("REQUEST" or "STORED") so far.
  std::vector<std::vector<std::string>> lines(const std::string& kind) {
    // One read can bring lines of both kinds. Each is filed under its first field, so asking for
    // "STORED" does not lose the "REQUEST" lines that came with it.
    for (const auto& line : server_->readLines(200)) {
      auto fields = splitTabs(line);
      if (!fields.empty()) seen_[fields[0]].push_back(fields);
    }
    return seen_[kind];
  }

  TempDir storage_;
  TempDir files_;
  // Declared after storage_, whose path it is given, so it is destroyed first, while that
  // directory object still exists.
  std::unique_ptr<ServerProcess> server_;
  std::map<std::string, std::vector<std::vector<std::string>>> seen_;
};

TEST_F(UploaderStandIn, StoresFilesWithTheirMediaTypes) {
  auto u = uploader("https://pub.example/docs");
  ASSERT_TRUE(u);
  EXPECT_TRUE(lines("REQUEST").empty());  // construction sends nothing
  // A directory with a dot in its name, for the "out.d/report" case: the media type must come from
  // the file name alone, so ".d/report" must not be taken for an extension.
  ASSERT_EQ(::mkdir(files_.file("out.d").c_str(), 0755), 0);
  struct Case {
    std::string file;
    std::string key;
    std::string type;
  };
  // Extensions match in any letter case, and only the last one counts: "archive.tar.gz" is gzip.
  // The type for .md depends on the machine's type table, so the row asks the same lookup and
  // falls back to application/octet-stream.
  const Case cases[] = {
      {"en.pdf", "cv/en.pdf", "application/pdf"},
      {"EN.PDF", "cv/EN.PDF", "application/pdf"},
      {"en.Pdf", "cv/en.Pdf", "application/pdf"},
      {"en.docx", "cv/en.docx",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"en.html", "cv/en.html", "text/html; charset=utf-8"},
      {"en.md", "cv/en.md",
       mime::typeByExtension(".md").empty() ? "application/octet-stream"
                                            : mime::typeByExtension(".md")},
      {"noext", "cv/noext", "application/octet-stream"},
      {"out.d/report", "cv/report", "application/octet-stream"},
      {"archive.tar.gz", "r\xc3\xa9sum\xc3\xa9 v2 (final)+.tar.gz", "application/gzip"},
      {"dots.txt", "a/../b/./dots.txt", "text/plain; charset=utf-8"},  // sent as signed
  };
  for (const auto& c : cases) {
    // Each file's content includes its own name, so the size and digest checks below would notice
    // if another file's bytes were sent.
    std::string content = "content of " + c.file;
    writeFile(files_.file(c.file), content);
    Status st = u->upload(files_.file(c.file), c.key);
    ASSERT_TRUE(st.ok()) << c.file << ": " << st.error().message();
    auto stored = lines("STORED");
    ASSERT_FALSE(stored.empty());
    const auto& last = stored.back();
    // The fields are the kind, bucket, key, size, media type and SHA-256 digest.
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[1], "docs");
    EXPECT_EQ(last[2], c.key);
    EXPECT_EQ(last[3], std::to_string(content.size()));
    EXPECT_EQ(last[4], c.type) << c.file;
    EXPECT_EQ(last[5], sha256Hex(content));
  }
  auto requests = lines("REQUEST");
  // One request for each upload: nothing was retried and no extra request was made. In these lines
  // field 2 is the host, 3 the target, 4 the Expect header and 6 the client's port.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0][2], "docs.acct.localhost:" + std::to_string(server_->port()));
  EXPECT_EQ(requests[0][3], "/cv/en.pdf?x-id=PutObject");
  // The second to last request is the archive. Each byte of the UTF-8 letter is escaped by itself,
  // and so are the space, the parentheses and the plus sign, whereas the slash in "/cv/en.pdf"
  // above stays as it is.
  EXPECT_EQ(requests.end()[-2][3], "/r%C3%A9sum%C3%A9%20v2%20%28final%29%2B.tar.gz?x-id=PutObject");
  // One connection serves all uploads.
  for (const auto& r : requests) EXPECT_EQ(r[6], requests[0][6]);
}

TEST_F(UploaderStandIn, PathStyleBucketsAndEmptyFiles) {
  // As a host label, "My.Docs" would put two labels in front of acct.localhost, more than the
  // certificate's wildcard matches. The bucket has to move into the path, and the host stays the
  // bare endpoint.
  auto u = uploader("https://pub.example/My.Docs");
  ASSERT_TRUE(u);
  writeFile(files_.file("empty.txt"), "");
  Status st = u->upload(files_.file("empty.txt"), "a b/empty.txt");
  ASSERT_TRUE(st.ok()) << st.error().message();
  auto requests = lines("REQUEST");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0][2], "acct.localhost:" + std::to_string(server_->port()));
  EXPECT_EQ(requests[0][3], "/My.Docs/a%20b/empty.txt?x-id=PutObject");
  auto stored = lines("STORED");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][1], "My.Docs");
  EXPECT_EQ(stored[0][2], "a b/empty.txt");
  // An empty file is a valid upload: it is stored with size 0 and still gets the type of its
  // extension.
  EXPECT_EQ(stored[0][3], "0");
  EXPECT_EQ(stored[0][4], "text/plain; charset=utf-8");
}

TEST_F(UploaderStandIn, ExpectContinueFromTwoMebibytes) {
  auto u = uploader("https://pub.example/big-files");
  ASSERT_TRUE(u);
  // The limit is inclusive. A file of 2097151 bytes is sent without an Expect header, shown as
  // "-", and one of 2097152 bytes asks for 100-continue first.
  const std::size_t kTwoMiB = 2 * 1024 * 1024;
  std::string under(kTwoMiB - 1, 'u');
  std::string at(kTwoMiB, 'a');
  writeFile(files_.file("under.bin"), under);
  writeFile(files_.file("at.bin"), at);
  ASSERT_TRUE(u->upload(files_.file("under.bin"), "under.bin").ok());
  Status st = u->upload(files_.file("at.bin"), "at.bin");
  ASSERT_TRUE(st.ok()) << st.error().message();
  auto requests = lines("REQUEST");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0][4], "-");
  EXPECT_EQ(requests[1][4], "100-continue");
  auto stored = lines("STORED");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0][5], sha256Hex(under));
  EXPECT_EQ(stored[1][5], sha256Hex(at));
}

TEST_F(UploaderStandIn, WrongSecretIsRefusedOnce) {
  auto u = uploader("https://pub.example/docs", "not-the-secret");
  ASSERT_TRUE(u);
  writeFile(files_.file("en.pdf"), "pdf");
  Status st = u->upload(files_.file("en.pdf"), "en.pdf");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "failed to upload to R2: operation error S3: PutObject, https response error "
            "StatusCode: 403, RequestID: stand-in-req, HostID: stand-in-host, api error "
            "SignatureDoesNotMatch: The request signature we calculated does not match the "
            "signature you provided.");
  // A 403 is final: one request and no second attempt.
  EXPECT_EQ(lines("REQUEST").size(), 1u);
  EXPECT_TRUE(lines("STORED").empty());

  // Refused before the body at 2 MiB and more, by the 100-continue exchange.
  writeFile(files_.file("big.bin"), std::string(3 * 1024 * 1024, 'b'));
  st = u->upload(files_.file("big.bin"), "big.bin");
  ASSERT_FALSE(st.ok());
  // The store's error code must get through on this path as well; the full wording was compared
  // above.
  EXPECT_NE(st.error().message().find("SignatureDoesNotMatch"), std::string::npos);
}

TEST_F(UploaderStandIn, CheckComparesTheObjectWithTheFile) {
  auto u = uploader("https://pub.example/docs");
  ASSERT_TRUE(u);
  const std::string file = files_.file("en.pdf");
  writeFile(file, "%PDF-1.7 the current copy");
  const std::string other = files_.file("other");
  // `requests` pins down how the answer was reached, not just the answer: a needless GET would
  // fail the case even with the right state.
  struct Case {
    std::string what;
    const char* stored;  // what another upload stores under the key first; null: nothing
    bool multipart;      // the object has a multipart upload's ETag
    ObjectState state;
    std::vector<std::string> requests;  // method and target of each
  };
  const std::string get = "GET /en.pdf?x-id=GetObject";
  std::set<std::string> clientPorts;
  // The file has 25 bytes. "COPY" keeps that size, so a plain ETag settles it by MD5, while a
  // multipart ETag forces the GET. The copy with "!" has 26 bytes and the empty one 0, so the size
  // from HEAD is enough even with a multipart ETag. The missing case must come first, as nothing
  // deletes the object afterwards.
  const Case cases[] = {
      {"missing", nullptr, false, ObjectState::kMissing, {"HEAD /en.pdf", get}},
      {"same", "%PDF-1.7 the current copy", false, ObjectState::kSame, {"HEAD /en.pdf"}},
      {"same size", "%PDF-1.7 the current COPY", false, ObjectState::kDifferent, {"HEAD /en.pdf"}},
      {"other size", "%PDF-1.7 the current copy!", false, ObjectState::kDifferent, {"HEAD /en.pdf"}},
      {"multipart, same", "%PDF-1.7 the current copy", true, ObjectState::kSame, {"HEAD /en.pdf", get}},
      {"multipart, same size", "%PDF-1.7 the current COPY", true, ObjectState::kDifferent,
       {"HEAD /en.pdf", get}},
      {"multipart, empty", "", true, ObjectState::kDifferent, {"HEAD /en.pdf"}},
  };
  for (const Case& c : cases) {
    if (c.stored != nullptr) {
      writeFile(other, c.stored);
      ASSERT_TRUE(u->upload(other, "en.pdf").ok()) << c.what;
    }
    // The marker file in the server's directory switches the object to a multipart ETag. It
    // outlasts a case, so the other cases remove it; unlink failing because there is none does not
    // matter.
    if (c.multipart) {
      writeFile(storage_.file(".multipart-etag.en.pdf"), "");
    } else {
      ::unlink(storage_.file(".multipart-etag.en.pdf").c_str());
    }
    // Pulls in the lines the upload caused so that the clear below discards them. Clearing alone
    // would leave unread lines to turn up among the requests of the check.
    lines("REQUEST");
    seen_.clear();
    Result<ObjectState> state = u->check(file, "en.pdf");
    ASSERT_TRUE(state.ok()) << c.what << ": " << state.error().message();
    EXPECT_EQ(*state, c.state) << c.what;
    std::vector<std::string> requests;
    for (const auto& r : lines("REQUEST")) {
      requests.push_back(r[1] + " " + r[3]);
      // The set lives outside the loop and is not cleared with seen_, so a reconnect in any case
      // would add a second port.
      clientPorts.insert(r[6]);
    }
    EXPECT_EQ(requests, c.requests) << c.what;
  }
  // Uploads and checks alike went over one kept-alive connection.
  EXPECT_EQ(clientPorts.size(), 1u);
}

TEST_F(UploaderStandIn, FailuresBeforeSendingAnything) {
  auto u = uploader("https://pub.example/docs");
  ASSERT_TRUE(u);
  std::string missing = files_.file("missing.pdf");
  Status st = u->upload(missing, "en.pdf");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "failed to open file " + missing + ": open " + missing + ": no such file or directory");
  // The errno of the failed open survives the wrapping, so callers can tell a missing file from
  // other failures without reading the text.
  EXPECT_EQ(st.error().errnum(), ENOENT);

  writeFile(files_.file("en.pdf"), "pdf");
  // The file exists this time, so the open succeeds and the empty key is what stops the upload,
  // while the request is still being built.
  st = u->upload(files_.file("en.pdf"), "");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "failed to upload to R2: operation error S3: PutObject, serialization failed: input "
            "member Key must not be empty");

  // Covers both failures above, since the lines are counted from the start of the test.
  EXPECT_TRUE(lines("REQUEST").empty());
}

}  // namespace
