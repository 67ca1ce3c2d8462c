/*
 * Decodes and encodes UTF-8 and looks up character properties in sorted tables. Category tests go
 * through inRanges and case changes through mapped, both binary searches over the included tables.
 * equalFold and toLowerUtf8 build on these, decoding one character at a time. Bad input is not an
 * error: decodeUtf8 reports it as U+FFFD with length 1, and the string functions use that length
 * to tell it from a real U+FFFD.
 */
#include "platform/text/unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace unicode {
namespace {

struct Range {
  char32_t lo, hi;
};

// Every stride-th code point from lo to hi maps to itself plus delta.
struct Mapping {
  char32_t lo, hi;
  // A stride of 2 suits alternating pairs: with lo 0x100 and delta 1, 0x100 maps to 0x101 while
  // 0x101 stays as it is.
  char32_t stride;
  int32_t delta;
};

#include "platform/text/unicode_tables.inc"

// upper_bound finds the first range that starts after c, so only the one before it can hold c.
// This needs the table sorted by lo and free of overlaps. A c below the first range gives begin()
// and so false.
bool inRanges(std::span<const Range> table, char32_t c) {
  auto it = std::upper_bound(table.begin(), table.end(), c,
                             [](char32_t v, const Range& r) { return v < r.lo; });
  return it != table.begin() && c <= std::prev(it)->hi;
}

char32_t mapped(std::span<const Mapping> table, char32_t c) {
  auto it = std::upper_bound(table.begin(), table.end(), c,
                             [](char32_t v, const Mapping& m) { return v < m.lo; });
  if (it == table.begin()) return c;
  const Mapping& m = *std::prev(it);
  if (c > m.hi || (c - m.lo) % m.stride != 0) return c;
  // Added as signed numbers so that a negative delta can move the character down.
  return static_cast<char32_t>(static_cast<int32_t>(c) + m.delta);
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t decodeUtf8(std::string_view s, std::size_t& len) {
  // Set first so that each failure below consumes one byte and the caller can go on at the next.
  len = 1;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return b0;

  std::size_t need;
  char32_t c;
  char32_t min;
  // 0xC0 and 0xC1 could start only overlong forms and are refused here, as are bytes above 0xF4,
  // which would lead past U+10FFFF. min is the smallest value that needs this many bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, c = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, c = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, c = b0 & 0x07u, min = 0x10000;
  } else {
    return kReplacement;
  }
  if (s.size() < need) return kReplacement;
  for (std::size_t i = 1; i < need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!isContinuation(b)) return kReplacement;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return kReplacement;
  len = need;
  return c;
}

void appendUtf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isLetter(char32_t c) { return inRanges(kLetter, c); }
bool isNumber(char32_t c) { return inRanges(kNumber, c); }
bool isPrint(char32_t c) { return c == U' ' || inRanges(kGraphic, c); }
bool isSpace(char32_t c) { return inRanges(kWhiteSpace, c); }
char32_t toLower(char32_t c) { return mapped(kLower, c); }
char32_t simpleFold(char32_t c) { return mapped(kFold, c); }

bool equalFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    std::size_t la, lb;
    const char32_t ca = decodeUtf8(a, la);
    const char32_t cb = decodeUtf8(b, lb);
    const bool invalidA = ca == kReplacement && la == 1;
    const bool invalidB = cb == kReplacement && lb == 1;
    if (invalidA || invalidB) {
      // Bytes outside UTF-8 have no case: they match only themselves.
      if (!(invalidA && invalidB && a[0] == b[0])) return false;
    } else if (ca != cb && simpleFold(ca) != simpleFold(cb)) {
      return false;
    }
    // The lengths can differ: "k" takes one byte, the Kelvin sign that folds to it three.
    a.remove_prefix(la);
    b.remove_prefix(lb);
  }
  // Text left over on one side means that the other was only a prefix, which is not equal.
  return a.empty() && b.empty();
}

std::string toLowerUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    std::size_t len;
    const char32_t c = decodeUtf8(s, len);
    if (c == kReplacement && len == 1) {
      out.push_back(s[0]);
    } else {
      appendUtf8(out, toLower(c));
    }
    s.remove_prefix(len);
  }
  return out;
}

}  // namespace unicode
