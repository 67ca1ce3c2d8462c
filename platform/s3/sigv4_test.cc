/*
 * Checks the signer against recorded botocore signatures and against the rule for an empty body.
 * loadVectors turns a text file of records into fields and headers; the first test signs each
 * record at its own time and compares the whole Authorization value. The second looks just at the
 * list of signed names, so it needs no recorded signature.
 */
#include "platform/s3/sigv4.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

// A request signed by botocore (testdata/make_sigv4_vectors.py).
struct Vector {
  std::map<std::string, std::string> fields;
  std::vector<s3::Header> headers;
};

std::vector<Vector> loadVectors() {
  std::ifstream in(CVSYNC_SOURCE_DIR "/platform/s3/testdata/sigv4_vectors.txt");
  std::vector<Vector> out;
  Vector current;
  std::string line;
  while (std::getline(in, line)) {
    // Only an empty line stores a record, so the last record needs one after it too. Further empty
    // lines add nothing, as fields is then empty.
    if (line.empty()) {
      if (!current.fields.empty()) out.push_back(std::move(current));
      current = Vector{};
      continue;
    }
    std::size_t colon = line.find(": ");
    std::string key = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
    if (key == "header") {
      std::size_t sep = value.find(": ");
      current.headers.push_back({value.substr(0, sep), value.substr(sep + 2)});
    } else {
      current.fields[key] = value;
    }
  }
  return out;
}

std::time_t parseAmzDate(const std::string& s) {
  std::tm tm{};
  strptime(s.c_str(), "%Y%m%dT%H%M%SZ", &tm);
  // timegm reads the fields as UTC, the inverse of gmtime_r in amzDate, so the local time zone has
  // no effect.
  return timegm(&tm);
}

TEST(SigV4, MatchesBotocoreVectors) {
  auto vectors = loadVectors();
  // A file that cannot be opened yields no vectors, and the loop alone would then pass without
  // checking anything.
  ASSERT_EQ(vectors.size(), 5u);
  for (auto& v : vectors) {
    auto& f = v.fields;
    std::time_t t = parseAmzDate(f["time"]);
    EXPECT_EQ(s3::amzDate(t), f["time"]);
    s3::SigningRequest req{f["method"], f["path"], f["query"], v.headers, "UNSIGNED-PAYLOAD"};
    EXPECT_EQ(s3::authorizationV4({f["access"], f["secret"]}, f["region"], f["service"], t, req),
              f["authorization"])
        << f["name"];
  }
}

TEST(SigV4, EmptyBodyLeavesContentLengthUnsigned) {
  std::vector<s3::Header> headers = {
      {"Host", "b.example"}, {"Content-Length", "0"}, {"X-Amz-Date", "20260101T000000Z"}};
  s3::SigningRequest req{"PUT", "/k", "", headers, "UNSIGNED-PAYLOAD"};
  std::string auth =
      s3::authorizationV4({"AK", "SK"}, "auto", "s3", parseAmzDate("20260101T000000Z"), req);
  EXPECT_NE(auth.find("SignedHeaders=host;x-amz-date,"), std::string::npos) << auth;
  // req refers to headers, so the second call sees the new value.
  headers[1].value = "1";
  std::string withLength =
      s3::authorizationV4({"AK", "SK"}, "auto", "s3", parseAmzDate("20260101T000000Z"), req);
  EXPECT_NE(withLength.find("SignedHeaders=content-length;host;x-amz-date,"), std::string::npos);
}

}  // namespace
