// Unicode properties and mappings used by the decoders and writers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unicode {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at the start of `s`. Returns the code point and
// sets `len` to the bytes used (1..4). An invalid or truncated sequence gives
// kReplacement with len = 1. `s` must not be empty.
char32_t decodeUtf8(std::string_view s, std::size_t& len);

// Appends the UTF-8 encoding of `c` (surrogates and values above U+10FFFF are
// encoded as U+FFFD).
void appendUtf8(std::string& out, char32_t c);

bool isLetter(char32_t c);      // general category L
bool isNumber(char32_t c);      // general category N
bool isPrint(char32_t c);       // categories L, M, N, P, S and U+0020
bool isSpace(char32_t c);       // White_Space property
char32_t toLower(char32_t c);   // simple lower-case mapping
char32_t simpleFold(char32_t c);  // simple case folding (status C and S)

// True when a and b are equal under simple case folding.
bool equalFold(std::string_view a, std::string_view b);

// Lower-cases every character by the simple mapping (invalid bytes kept).
std::string toLowerUtf8(std::string_view s);

}  // namespace unicode
