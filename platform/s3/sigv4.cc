/*
 * Builds the Authorization value of an AWS Signature Version 4 request. authorizationV4 reduces
 * the method, path, query, headers and payload hash to one canonical text, hashes it, and puts
 * that hash with the time and scope into a second text, which is signed with a key derived from
 * the secret by chained HMACs. The helpers before it bring headers and query to the one form that
 * the receiver also computes, so a difference in sorting, escaping or spacing gives a signature
 * that does not match. Nothing is kept between calls.
 */
#include "platform/s3/sigv4.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <map>

#include "platform/s3/uri_encode.h"
#include "platform/text/hex.h"

namespace s3 {
namespace {

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
  return text::lowerHex({reinterpret_cast<const char*>(digest), n});
}

// Returns the 32 raw bytes, not hex, because authorizationV4 feeds them back in as the next key.
std::string hmac(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &n);
  return std::string(reinterpret_cast<const char*>(digest), n);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Trims the value and collapses each run of spaces inside it to one.
std::string canonicalValue(std::string_view v) {
  std::string out;
  bool space = false;
  for (char c : v) {
    if (c == ' ' || c == '\t') {
      // A run of blanks is only remembered here and written once a later character arrives, which
      // drops trailing blanks. While out is empty nothing is remembered, which drops leading ones.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Expects the name already lower-cased and the value already trimmed, so that a Content-Length of
// " 0 " is recognised too.
bool unsignedHeader(const std::string& name, const std::string& value) {
  return name == "authorization" || name == "user-agent" || name == "x-amzn-trace-id" ||
         name == "expect" || name == "transfer-encoding" ||
         (name == "content-length" && value == "0");
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query components are signed in their canonical escaping: unreserved
// bytes bare, every other byte as %XX, whatever escaping the sender chose.
std::string canonicalComponent(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // An escape is decoded only when two hex digits follow, so "%7e" becomes "~" and "%2f" becomes
    // "%2F". Another '%' is taken literally and comes out as "%25"; '+' becomes "%2B", not a
    // space.
    if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      c = static_cast<unsigned char>(hexValue(s[i + 1]) << 4 | hexValue(s[i + 2]));
      i += 2;
    }
    appendUriEncoded(out, c);
  }
  return out;
}

std::string canonicalQuery(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> params;
  while (!raw.empty()) {
    std::size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    // A parameter without '=' gets an empty value, so "acl" is signed as "acl=".
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    params.emplace_back(canonicalComponent(pair.substr(0, eq)), canonicalComponent(value));
  }
  // Sorting has to follow the encoding, since the order is that of the escaped text, with equal
  // keys ordered by value: "b=2&a=3&a=1" becomes "a=1&a=3&b=2".
  std::sort(params.begin(), params.end());
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out.append(key).append("=").append(value);
  }
  return out;
}

}  // namespace

std::string amzDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[20];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

std::string authorizationV4(const Credentials& creds, std::string_view region,
                            std::string_view service, std::time_t t, const SigningRequest& req) {
  // The map keeps the names in the byte order that the canonical form requires, and both lists
  // below come from it in one pass, so they agree.
  std::map<std::string, std::string> signed_;
  for (const auto& h : req.headers) {
    std::string name = lower(h.name);
    std::string value = canonicalValue(h.value);
    if (unsignedHeader(name, value)) continue;
    auto [it, fresh] = signed_.emplace(name, value);
    // Repeated headers share one entry, their values joined by commas in the order given.
    if (!fresh) it->second.append(",").append(value);
  }
  std::string canonicalHeaders;
  std::string signedNames;
  for (const auto& [name, value] : signed_) {
    canonicalHeaders.append(name).append(":").append(value).append("\n");
    if (!signedNames.empty()) signedNames += ';';
    signedNames += name;
  }

  std::string canonicalRequest;
  canonicalRequest.append(req.method).append("\n");
  canonicalRequest.append(req.path.empty() ? std::string_view("/") : req.path).append("\n");
  canonicalRequest.append(canonicalQuery(req.rawQuery)).append("\n");
  // Each header line already ends in a newline, so this one adds the blank line that must stand
  // before the signed names.
  canonicalRequest.append(canonicalHeaders).append("\n");
  canonicalRequest.append(signedNames).append("\n");
  canonicalRequest.append(req.payloadHash);

  std::string date = amzDate(t);
  std::string day = date.substr(0, 8);
  std::string scope = day;
  scope.append("/").append(region).append("/").append(service).append("/aws4_request");

  std::string stringToSign = "AWS4-HMAC-SHA256\n";
  stringToSign.append(date).append("\n").append(scope).append("\n").append(
      sha256Hex(canonicalRequest));

  // Each result keys the next step, so the order day, region, service, "aws4_request" must match
  // the order inside scope.
  std::string key = hmac("AWS4" + creds.secretAccessKey, day);
  key = hmac(key, region);
  key = hmac(key, service);
  key = hmac(key, "aws4_request");
  std::string signature = hmac(key, stringToSign);

  std::string out = "AWS4-HMAC-SHA256 Credential=";
  out.append(creds.accessKeyID).append("/").append(scope);
  out.append(", SignedHeaders=").append(signedNames);
  out.append(", Signature=")
      .append(text::lowerHex(signature));
  return out;
}

}  // namespace s3
