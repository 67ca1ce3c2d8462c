// Checks the quoting rule on arbitrary bytes: the quoted form is valid UTF-8
// between double quotes with no raw control byte, it reads back to the
// input, and a text left bare holds nothing that calls for quoting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/quote.h"
#include "platform/text/unicode.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::optional<uint32_t> hexValue(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits) {
    v <<= 4;
    if (c >= '0' && c <= '9') {
      v |= static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v |= static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;  // upper-case digits are never written
    }
  }
  return v;
}

// The inverse of text::quote, for the body between the quotes.
std::optional<std::string> unquote(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out.push_back(body[i]);
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    const char e = body[i];
    std::size_t digits = 0;
    switch (e) {
      case '"': out.push_back('"'); continue;
      case '\\': out.push_back('\\'); continue;
      case 'a': out.push_back('\a'); continue;
      case 'b': out.push_back('\b'); continue;
      case 'f': out.push_back('\f'); continue;
      case 'n': out.push_back('\n'); continue;
      case 'r': out.push_back('\r'); continue;
      case 't': out.push_back('\t'); continue;
      case 'v': out.push_back('\v'); continue;
      case 'x': digits = 2; break;
      case 'u': digits = 4; break;
      case 'U': digits = 8; break;
      default: return std::nullopt;
    }
    if (body.size() - i - 1 < digits) return std::nullopt;
    const std::optional<uint32_t> v = hexValue(body.substr(i + 1, digits));
    if (!v) return std::nullopt;
    if (e == 'x') {
      out.push_back(static_cast<char>(*v));
    } else {
      check(!unicode::isPrint(*v));  // printable characters are never escaped
      unicode::appendUtf8(out, *v);
    }
    i += digits;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string q = text::quote(in);

  check(q.size() >= 2 && q.front() == '"' && q.back() == '"');
  for (std::string_view rest = q; !rest.empty();) {
    std::size_t len;
    const char32_t c = unicode::decodeUtf8(rest, len);
    check(!(c == unicode::kReplacement && len == 1));
    check(c >= 0x20 && c != 0x7F);
    rest.remove_prefix(len);
  }
  const std::optional<std::string> back = unquote(std::string_view(q).substr(1, q.size() - 2));
  check(back.has_value() && *back == in);

  std::string maybe;
  text::appendMaybeQuoted(maybe, in);
  if (!text::needsQuoting(in)) {
    check(maybe == in && !in.empty());
    for (char c : in) check(static_cast<unsigned char>(c) >= 0x20 && c != ' ' && c != '=' && c != '"');
  } else {
    check(maybe == q);
  }
  return 0;
}
