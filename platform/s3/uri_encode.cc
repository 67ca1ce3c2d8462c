/*
 * Percent-encodes bytes by one per-byte rule, which uriEncode and the query signing share so that
 * both escape alike.
 */
#include "platform/s3/uri_encode.h"

namespace s3 {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendUriEncoded(std::string& out, unsigned char c, bool keepSlash) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (isUnreserved(c) || (keepSlash && c == '/')) {
    out += static_cast<char>(c);
    return;
  }
  out += '%';
  out += kDigits[c >> 4];
  out += kDigits[c & 0xf];
}

std::string uriEncode(std::string_view s, bool keepSlash) {
  std::string out;
  // Escapes can outgrow this reservation, as an encoded byte takes three characters.
  out.reserve(s.size());
  for (unsigned char c : s) appendUriEncoded(out, c, keepSlash);
  return out;
}

}  // namespace s3
