/*
 * Scans the parts of a link (label, destination, title) at a given offset and turns labels into
 * keys that compare equal for equivalent spellings. Each scanner returns the offset just past its
 * match, or kNoMatch, so a result can serve as the start of the next scan, with
 * skipSpacesAndLineEnd stepping over the gap. Nothing is kept between calls.
 */
#include "platform/markdown/link_syntax.h"

#include <array>

#include "platform/text/unicode.h"

namespace markdown {

namespace {

constexpr int kMaxParenDepth = 32;

// Needs i < s.size(). A backslash at the very end, or before a letter, is an ordinary character.
bool isEscapable(std::string_view s, std::size_t i) {
  return s[i] == '\\' && i + 1 < s.size() && isAsciiPunct(s[i + 1]);
}

// The bytes that end or escape a destination in angle brackets; a long one
// (a "data:" address) is skipped over a byte at a time between them.
constexpr std::array<bool, 256> kAngleDestinationStop = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("<>\n\\")) t[c] = true;
  return t;
}();

}  // namespace

bool isAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Turns "\*a\b" into "*a\b". The result is no longer than `raw`, so one reservation is enough.
void appendUnescaped(std::string& out, std::string_view raw) {
  out.reserve(out.size() + raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (isEscapable(raw, i)) ++i;
    out += raw[i];
  }
}

// `label` is a view into `s` with its escapes still in place, set only on a match. The length
// limit counts bytes, not characters.
std::size_t scanLinkLabel(std::string_view s, std::size_t pos, std::string_view& label) {
  if (pos >= s.size() || s[pos] != '[') return kNoMatch;
  bool blank = true;
  for (std::size_t i = pos + 1; i < s.size() && i - pos - 1 <= kMaxLabelLength; ++i) {
    char c = s[i];
    // Skipping the next byte keeps "\]" from closing the label and "\[" from refusing it.
    if (c == '\\' && i + 1 < s.size()) {
      blank = false;
      ++i;
    } else if (c == '[') {
      return kNoMatch;
    } else if (c == ']') {
      if (blank) return kNoMatch;
      label = s.substr(pos + 1, i - pos - 1);
      return i + 1;
    } else if (c != ' ' && c != '\t' && c != '\n') {
      blank = false;
    }
  }
  return kNoMatch;
}

std::size_t scanLinkDestination(std::string_view s, std::size_t pos, std::string& dest) {
  std::string_view raw;
  std::size_t end = scanLinkDestination(s, pos, raw);
  if (end != kNoMatch) appendUnescaped(dest, raw);
  return end;
}

// "<>" matches with an empty `raw`, while the bare form needs at least one byte.
std::size_t scanLinkDestination(std::string_view s, std::size_t pos, std::string_view& raw) {
  if (pos >= s.size()) return kNoMatch;
  if (s[pos] == '<') {
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
      while (i < s.size() && !kAngleDestinationStop[static_cast<unsigned char>(s[i])]) ++i;
      if (i == s.size()) break;
      char c = s[i];
      if (c == '>') {
        raw = s.substr(pos + 1, i - pos - 1);
        return i + 1;
      }
      if (c == '\n' || c == '<') return kNoMatch;
      if (isEscapable(s, i)) ++i;
    }
    return kNoMatch;
  }
  int depth = 0;
  std::size_t i = pos;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (isEscapable(s, i)) {
      ++i;
    } else if (c == '(') {
      if (++depth > kMaxParenDepth) return kNoMatch;
    } else if (c == ')') {
      // The closing parenthesis of the link itself: from the "a" of "(a(b)c)" the scan stops at
      // the last one, with "a(b)c" as the destination.
      if (depth == 0) break;
      --depth;
    } else if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      // The cast above keeps bytes from 0x80 up, negative where char is signed, from passing for
      // control characters.
      break;
    }
  }
  if (i == pos || depth != 0) return kNoMatch;
  raw = s.substr(pos, i - pos);
  return i;
}

std::size_t scanLinkTitle(std::string_view s, std::size_t pos, std::string& title) {
  if (pos >= s.size()) return kNoMatch;
  char open = s[pos];
  char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') return kNoMatch;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    if (isEscapable(s, i)) {
      ++i;
    } else if (s[i] == close) {
      appendUnescaped(title, s.substr(pos + 1, i - pos - 1));
      return i + 1;
    } else if (open == '(' && s[i] == '(') {
      return kNoMatch;
    }
  }
  return kNoMatch;
}

// Passes one line end at most, so at a blank line it stops on the second '\n'.
std::size_t skipSpacesAndLineEnd(std::string_view s, std::size_t pos) {
  while (pos < s.size() && isSpaceOrTab(s[pos])) ++pos;
  if (pos < s.size() && s[pos] == '\n') {
    ++pos;
    while (pos < s.size() && isSpaceOrTab(s[pos])) ++pos;
  }
  return pos;
}

std::string normalizeLabel(std::string_view label) {
  std::string key;
  normalizeLabel(label, key);
  return key;
}

// Replaces what `key` held. A run of blanks becomes one space, written only before a following
// character, so "  Foo \n BAR " gives "foo bar".
void normalizeLabel(std::string_view label, std::string& key) {
  // ASCII, most labels, written in place: a byte written for each byte
  // read at most.
  key.resize(label.size());
  char* const out = key.data();
  std::size_t length = 0;
  bool pendingSpace = false;
  std::size_t i = 0;
  for (; i < label.size(); ++i) {
    const auto c = static_cast<unsigned char>(label[i]);
    // Leaves `i` on this byte and `pendingSpace` as it is, for the second loop to carry on from.
    if (c >= 0x80) break;
    if (c == ' ' || c == '\t' || c == '\n') {
      pendingSpace = length > 0;
      continue;
    }
    if (pendingSpace) out[length++] = ' ';
    pendingSpace = false;
    // One comparison tests both ends of the range: '@' gives -1, which wraps to a huge unsigned
    // value.
    out[length++] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c - 'A' + 'a' : c);
  }
  // Drops the unwritten tail before the loop below appends.
  key.resize(length);
  // The rest, from the first byte past ASCII, a character at a time.
  while (i < label.size()) {
    char c = label[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      pendingSpace = !key.empty();
      ++i;
      continue;
    }
    if (pendingSpace) key += ' ';
    pendingSpace = false;
    if (static_cast<unsigned char>(c) < 0x80) {  // ASCII folds to lower case alone
      key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      ++i;
      continue;
    }
    std::size_t len = 1;
    unicode::appendUtf8(key, unicode::simpleFold(unicode::decodeUtf8(label.substr(i), len)));
    i += len;
  }
}

}  // namespace markdown
