#include "platform/markdown/entities.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/text/unicode.h"

namespace markdown {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view utf8;
};

constexpr NamedReference kNamedReferences[] = {
#include "platform/markdown/entities_table.inc"
};

constexpr bool byName(const NamedReference& a, const NamedReference& b) {
  return a.name < b.name;
}
static_assert(std::is_sorted(std::begin(kNamedReferences),
                             std::end(kNamedReferences), byName));

// What the numbers 0x80-0x9F stand for in a numeric reference: the
// characters windows-1252 puts there. 0 marks the five numbers it leaves
// unassigned, which keep their own value.
constexpr char32_t kC1Replacements[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char32_t referencedCharacter(std::uint32_t number) {
  if (number == 0 || number > 0x10FFFF ||
      (number >= 0xD800 && number <= 0xDFFF)) {
    return unicode::kReplacement;
  }
  if (number >= 0x80 && number <= 0x9F && kC1Replacements[number - 0x80] != 0) {
    return kC1Replacements[number - 0x80];
  }
  return number;
}

// Decodes the numeric reference at the start of `s` ("&#..."), appending its
// character to `out`. Returns the bytes it spans, or 0 when `s` has no
// digits where the number should be.
std::size_t decodeNumeric(std::string_view s, std::string& out) {
  std::size_t i = 2;
  int base = 10;
  if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  }
  std::size_t digitsStart = i;
  std::uint32_t number = 0;
  for (; i < s.size(); ++i) {
    int digit = hexValue(s[i]);
    if (base == 10 && digit > 9) digit = -1;
    if (digit < 0) break;
    // Saturates: any longer number is out of range all the same.
    number = std::min<std::uint32_t>(number * static_cast<std::uint32_t>(base) +
                                         static_cast<std::uint32_t>(digit),
                                     0x110000);
  }
  if (i == digitsStart) return 0;
  if (i < s.size() && s[i] == ';') ++i;
  unicode::appendUtf8(out, referencedCharacter(number));
  return i;
}

// Decodes the named reference at the start of `s` ("&name;"), appending its
// text to `out`. Returns the bytes it spans, or 0 when there is none.
//
// The closing ';' is required. HTML also accepts about a hundred legacy
// names without it ("&copy", "&amp"), but in a link those are far more often
// the start of a query parameter ("?a=1&copy=2") than a character, so they
// are left as written.
std::size_t decodeNamed(std::string_view s, std::string& out) {
  std::size_t end = 1;
  while (end < s.size() && isAsciiAlnum(s[end])) ++end;
  if (end == 1 || end >= s.size() || s[end] != ';') return 0;
  return lookupNamedReference(s.substr(1, end - 1), out) ? end + 1 : 0;
}

}  // namespace

bool lookupNamedReference(std::string_view name, std::string& utf8) {
  const NamedReference key{name, {}};
  auto it = std::lower_bound(std::begin(kNamedReferences),
                             std::end(kNamedReferences), key, byName);
  if (it == std::end(kNamedReferences) || it->name != name) return false;
  utf8.append(it->utf8);
  return true;
}

std::string decodeCharacterReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
       amp = text.find('&', amp + 1)) {
    out.append(text.substr(copied, amp - copied));
    std::string_view rest = text.substr(amp);
    std::size_t used = rest.size() > 1 && rest[1] == '#'
                           ? decodeNumeric(rest, out)
                           : decodeNamed(rest, out);
    if (used == 0) {
      copied = amp;  // the '&' is copied with the text after it
    } else {
      copied = amp + used;
      amp = copied - 1;
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace markdown
