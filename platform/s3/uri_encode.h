// Percent-encoding as S3 addresses and Signature Version 4 use it.
#pragma once

#include <string>
#include <string_view>

namespace s3 {

// Letters, digits and "-._~": the bytes that are never encoded.
bool isUnreserved(unsigned char c);

// Appends `c` bare when unreserved (or when it is '/' and `keepSlash`),
// else as "%" and two capital hexadecimal digits.
void appendUriEncoded(std::string& out, unsigned char c, bool keepSlash = false);

// Every byte of `s` through appendUriEncoded.
std::string uriEncode(std::string_view s, bool keepSlash);

}  // namespace s3
