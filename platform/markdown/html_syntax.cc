/*
 * Scanners that read raw HTML by hand: each takes a position and returns the one just past what it
 * recognised, or npos. scanHtmlTag picks the form from the character after '<', then either walks
 * a tag or searches for the form's terminator. Such searches go through a ForwardFinder, which
 * must be set to the same text as is being scanned, because the positions it returns index into
 * that text. htmlBlockStart tests a line against the block kinds in order and uses scanHtmlTag for
 * its last resort, a lone tag; htmlBlockEndMarker then looks for what ends a given kind.
 */
#include "platform/markdown/html_syntax.h"

namespace markdown {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `s` is folded to lower case, so `prefix` must already be in it. Checking `pos` first keeps
// the subtraction from wrapping around.
bool startsWithNoCase(std::string_view s, std::size_t pos, std::string_view prefix) {
  if (pos > s.size() || s.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[pos + i]) != prefix[i]) return false;
  }
  return true;
}

// The bound on `pos` keeps substr() from throwing; a tail shorter than `t` simply compares
// unequal.
bool hasAt(std::string_view s, std::size_t pos, std::string_view t) {
  return pos <= s.size() && s.substr(pos, t.size()) == t;
}

// Line ends count as space, so a tag may run over several lines, as "<img\nsrc=x />" does.
std::size_t skipHtmlSpace(std::string_view s, std::size_t pos) {
  while (pos < s.size() && isHtmlSpace(s[pos])) ++pos;
  return pos;
}

// A tag name at `pos`: a letter, then letters, digits and '-'.
std::size_t scanTagName(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || !isAsciiLetter(s[pos])) return kNone;
  ++pos;
  while (pos < s.size() && (isAsciiLetter(s[pos]) || isAsciiDigit(s[pos]) || s[pos] == '-')) ++pos;
  return pos;
}

bool isAttributeNameStart(char c) { return isAsciiLetter(c) || c == '_' || c == ':'; }
bool isAttributeNameChar(char c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == ':' || c == '.' || c == '-';
}

// An open tag at `pos` (after '<'): name, attributes, optional '/', '>'.
std::size_t scanOpenTag(std::string_view s, std::size_t pos, ForwardFinder& finder) {
  pos = scanTagName(s, pos);
  if (pos == kNone) return kNone;
  // On each pass `pos` is just past the tag name or the last attribute. Space is skipped into a
  // separate variable so that its absence can be noticed: "<a b='x'c>" fails at the 'c'.
  for (;;) {
    std::size_t afterSpace = skipHtmlSpace(s, pos);
    if (afterSpace < s.size() && s[afterSpace] == '>') return afterSpace + 1;
    if (afterSpace + 1 < s.size() && s[afterSpace] == '/' && s[afterSpace + 1] == '>') {
      return afterSpace + 2;
    }
    // Another attribute needs white space before it.
    if (afterSpace == pos || afterSpace >= s.size() || !isAttributeNameStart(s[afterSpace])) {
      return kNone;
    }
    pos = afterSpace + 1;
    while (pos < s.size() && isAttributeNameChar(s[pos])) ++pos;
    // The space after the name is looked past without moving `pos`. In "<a b c>" no '=' follows
    // 'b', and the next pass still needs that space to separate 'c'.
    std::size_t beforeValue = skipHtmlSpace(s, pos);
    if (beforeValue < s.size() && s[beforeValue] == '=') {
      std::size_t v = skipHtmlSpace(s, beforeValue + 1);
      if (v >= s.size()) return kNone;
      if (s[v] == '"' || s[v] == '\'') {
        // The needle is a view of the quote within `s`, not of a local copy: the finder may keep
        // it after this call, so its bytes must live as long as the finder uses them.
        std::size_t close = finder.find(std::string_view(&s[v], 1), v + 1);
        if (close == kNone) return kNone;
        pos = close + 1;
      } else {
        std::size_t end = v;
        while (end < s.size() && !isHtmlSpace(s[end]) && s[end] != '"' && s[end] != '\'' &&
               s[end] != '=' && s[end] != '<' && s[end] != '>' && s[end] != '`') {
          ++end;
        }
        // An unquoted value can't be empty: in "<a b=>" the scan stops at once on '>'.
        if (end == v) return kNone;
        pos = end;
      }
    }
  }
}

std::size_t afterNeedle(std::string_view needle, std::size_t from, ForwardFinder& finder) {
  std::size_t at = finder.find(needle, from);
  return at == kNone ? kNone : at + needle.size();
}

const std::string_view kBlockTags[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search",
    "section", "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr",
    "track", "ul"};

// Kind 1 blocks, in lower case as the comparisons need; used both to open such a block and to find
// its end.
const std::string_view kRawTags[] = {"pre", "script", "style", "textarea"};

bool equalsNoCase(std::string_view a, std::string_view lowerB) {
  return a.size() == lowerB.size() && startsWithNoCase(a, 0, lowerB);
}

}  // namespace

std::size_t ForwardFinder::find(std::string_view needle, std::size_t from) {
  // A needle absent from some position on is absent from any later one too, so this answers
  // without reading the text.
  for (std::size_t i = 0; i < failureCount_; ++i) {
    if (failures_[i].needle == needle && from >= failures_[i].from) return kNone;
  }
  std::size_t at = text_.find(needle, from);
  if (at == kNone) {
    // A record for this needle can only have a later start here, or the loop above would have
    // returned; lowering it makes it cover more searches.
    for (std::size_t i = 0; i < failureCount_; ++i) {
      if (failures_[i].needle == needle) {
        failures_[i].from = from;
        return kNone;
      }
    }
    // With the table full, a further needle is searched for each time: slower, but with the same
    // result. The scanners here use six needles: two quotes, ">", "?>", "-->" and "]]>".
    if (failureCount_ < std::size(failures_)) failures_[failureCount_++] = {needle, from};
  }
  return at;
}

std::size_t scanHtmlTag(std::string_view s, std::size_t pos, ForwardFinder& finder) {
  std::size_t i = pos + 1;
  if (i >= s.size()) return kNone;
  char c = s[i];
  if (isAsciiLetter(c)) return scanOpenTag(s, i, finder);
  if (c == '/') {
    std::size_t end = scanTagName(s, i + 1);
    if (end == kNone) return kNone;
    end = skipHtmlSpace(s, end);
    return end < s.size() && s[end] == '>' ? end + 1 : kNone;
  }
  if (c == '?') return afterNeedle("?>", i + 1, finder);
  if (c != '!') return kNone;
  if (hasAt(s, i, "!--")) {
    // The two short comments must be tried before the search. In "<!--->" the "-->" starts at 3,
    // but the search would begin at 4 and run on to a later one.
    if (hasAt(s, i + 3, ">")) return i + 4;
    if (hasAt(s, i + 3, "->")) return i + 5;
    return afterNeedle("-->", i + 3, finder);
  }
  if (hasAt(s, i, "![CDATA[")) return afterNeedle("]]>", i + 8, finder);
  if (i + 1 < s.size() && isAsciiLetter(s[i + 1])) return afterNeedle(">", i + 2, finder);
  return kNone;
}

int htmlBlockStart(std::string_view line) {
  if (line.size() < 2 || line[0] != '<') return 0;
  for (std::string_view tag : kRawTags) {
    if (startsWithNoCase(line, 1, tag)) {
      std::size_t end = 1 + tag.size();
      // The name must end here, so that "<prefix>" is not taken for "<pre".
      if (end == line.size() || line[end] == ' ' || line[end] == '\t' || line[end] == '>') {
        return 1;
      }
    }
  }
  if (hasAt(line, 1, "!--")) return 2;
  if (line[1] == '?') return 3;
  if (line.size() > 2 && line[1] == '!' && isAsciiLetter(line[2])) return 4;
  if (hasAt(line, 1, "![CDATA[")) return 5;
  std::size_t nameStart = line[1] == '/' ? 2 : 1;
  std::size_t nameEnd = scanTagName(line, nameStart);
  if (nameEnd != kNone) {
    std::string_view name = line.substr(nameStart, nameEnd - nameStart);
    for (std::string_view tag : kBlockTags) {
      if (equalsNoCase(name, tag)) {
        if (nameEnd == line.size() || line[nameEnd] == ' ' || line[nameEnd] == '\t' ||
            line[nameEnd] == '>' || hasAt(line, nameEnd, "/>")) {
          return 6;
        }
        // The name is a block tag but is followed by something else, as in "<div/x>". It may still
        // count as a lone tag below, though this one fails there too.
        break;
      }
    }
  }
  ForwardFinder finder(line);
  std::size_t end = scanHtmlTag(line, 0, finder);
  if (end == kNone || line[1] == '!' || line[1] == '?') return 0;
  // A raw tag name gets this far in forms such as "</pre>" or "<pre/>", which open no block.
  for (std::string_view tag : kRawTags) {
    if (nameEnd != kNone && equalsNoCase(line.substr(nameStart, nameEnd - nameStart), tag)) {
      return 0;
    }
  }
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  // Only blanks may follow the tag: "</x>  " gives 7, while "<b>text" stops at the 't' and gives
  // 0.
  return end == line.size() ? 7 : 0;
}

bool htmlBlockEndMarker(int kind, std::string_view line) {
  switch (kind) {
    case 1:
      // The closing tag of any raw tag will do, whichever one opened the block, but '>' must
      // follow the name directly: "</pre >" is passed over.
      for (std::size_t i = 0; i + 2 < line.size(); ++i) {
        if (line[i] == '<' && line[i + 1] == '/') {
          for (std::string_view tag : kRawTags) {
            if (startsWithNoCase(line, i + 2, tag) && hasAt(line, i + 2 + tag.size(), ">")) {
              return true;
            }
          }
        }
      }
      return false;
    case 2: return line.find("-->") != kNone;
    case 3: return line.find("?>") != kNone;
    case 4: return line.find('>') != kNone;
    case 5: return line.find("]]>") != kNone;
    // Kinds 6 and 7 have no marker within a line, so they get false whatever the line holds.
    default: return false;
  }
}

}  // namespace markdown
