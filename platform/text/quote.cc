/*
 * Turns arbitrary bytes into quoted text without raw control characters, and decides when a log
 * value can go without quotes. appendQuoted walks the input one decoded character at a time,
 * writes undecodable bytes as \x escapes itself and hands valid characters to appendEscaped, which
 * quoteChar shares.
 */
#include "platform/text/quote.h"

#include "platform/text/unicode.h"

namespace text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first, with leading zeros: 0x85 with 4 gives "0085".
void appendHex(std::string& out, char32_t c, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
}

// Appends the valid character `c`, encoded as `raw`, as it appears between
// the double quotes of quote().
void appendEscaped(std::string& out, char32_t c, std::string_view raw) {
  // Must come before the isPrint test: both characters are printable and would otherwise be copied
  // without the backslash that keeps the quoted form readable.
  if (c == U'"' || c == U'\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(c));
    return;
  }
  if (unicode::isPrint(c)) {
    out.append(raw);
    return;
  }
  switch (c) {
    case U'\a': out.append("\\a"); return;
    case U'\b': out.append("\\b"); return;
    case U'\f': out.append("\\f"); return;
    case U'\n': out.append("\\n"); return;
    case U'\r': out.append("\\r"); return;
    case U'\t': out.append("\\t"); return;
    case U'\v': out.append("\\v"); return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    out.append("\\x");
    appendHex(out, c, 2);
  } else if (c <= 0xFFFF) {
    out.append("\\u");
    appendHex(out, c, 4);
  } else {
    out.append("\\U");
    appendHex(out, c, 8);
  }
}

}  // namespace

bool needsQuoting(std::string_view s) {
  if (s.empty()) return true;
  while (!s.empty()) {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) {
      if (b < 0x20 || b == ' ' || b == '=' || b == '"') return true;
      s.remove_prefix(1);
      continue;
    }
    std::size_t len;
    const char32_t c = unicode::decodeUtf8(s, len);
    // Invalid bytes decode to U+FFFD, so both kinds are caught here.
    if (c == unicode::kReplacement || unicode::isSpace(c) || !unicode::isPrint(c)) return true;
    s.remove_prefix(len);
  }
  return false;
}

void appendQuoted(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  while (!s.empty()) {
    std::size_t len;
    const char32_t c = unicode::decodeUtf8(s, len);
    // The length tells the two cases apart: a real U+FFFD has len 3 and is kept, a bad byte has
    // len 1. Only that byte is consumed, so a truncated "\xe2\x82" gives two escapes.
    if (c == unicode::kReplacement && len == 1) {
      out.append("\\x");
      appendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else {
      appendEscaped(out, c, s.substr(0, len));
    }
    s.remove_prefix(len);
  }
  out.push_back('"');
}

std::string quote(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

void appendMaybeQuoted(std::string& out, std::string_view s) {
  if (needsQuoting(s)) {
    appendQuoted(out, s);
  } else {
    out.append(s);
  }
}

std::string quoteChar(char32_t c) {
  if (c == U'\'') return "'\\''";
  if (c == U'"') return "'\"'";
  // Replaced before encoding so that appendEscaped gets the same character in c and in raw.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = unicode::kReplacement;
  std::string raw;
  unicode::appendUtf8(raw, c);
  std::string out = "'";
  appendEscaped(out, c, raw);
  out.push_back('\'');
  return out;
}

}  // namespace text
