#include "platform/markdown/references.h"

#include "platform/markdown/link_syntax.h"

namespace markdown {

namespace {

// The position after the line end that follows `pos`, if only spaces and
// tabs stand between; npos otherwise.
std::size_t endOfBlankRest(std::string_view s, std::size_t pos) {
  while (pos < s.size() && isSpaceOrTab(s[pos])) ++pos;
  if (pos == s.size()) return pos;
  return s[pos] == '\n' ? pos + 1 : kNoMatch;
}

// A span for `raw` with its escapes resolved: without escapes, where it
// stands (often the source: a long "data:" address is not copied).
Span unescapedSpan(std::string_view raw, TextStore& texts) {
  if (raw.find('\\') == std::string_view::npos) return texts.refer(raw);
  std::string text;
  appendUnescaped(text, raw);
  return texts.store(text);
}

// One definition at `pos`; returns the position after it or npos.
std::size_t parseDefinition(std::string_view s, std::size_t pos, ReferenceMap& refs) {
  std::string_view label;
  std::size_t i = scanLinkLabel(s, pos, label);
  if (i == kNoMatch || i >= s.size() || s[i] != ':') return kNoMatch;
  i = skipSpacesAndLineEnd(s, i + 1);
  std::string_view destination;
  std::size_t destEnd = scanLinkDestination(s, i, destination);
  if (destEnd == kNoMatch) return kNoMatch;
  std::string unescapedTitle;
  std::string_view title;  // between its delimiters, escapes unresolved
  bool hasTitle = false;
  std::size_t end = kNoMatch;
  std::size_t titleStart = skipSpacesAndLineEnd(s, destEnd);
  if (titleStart > destEnd) {
    std::size_t titleEnd = scanLinkTitle(s, titleStart, unescapedTitle);
    end = titleEnd == kNoMatch ? kNoMatch : endOfBlankRest(s, titleEnd);
    hasTitle = end != kNoMatch;
    if (hasTitle) title = s.substr(titleStart + 1, titleEnd - titleStart - 2);
  }
  if (!hasTitle) {
    end = endOfBlankRest(s, destEnd);
    if (end == kNoMatch) return kNoMatch;
  }
  refs.add(label, Reference{unescapedSpan(destination, refs.texts()), unescapedSpan(title, refs.texts()),
                            hasTitle});
  return end;
}

}  // namespace

void ReferenceMap::add(std::string_view label, Reference ref) {
  normalizeLabel(label, key_);
  bool added = false;
  labels_.add(key_, &added);
  if (added) references_.push_back(ref);
}

const Reference* ReferenceMap::find(std::string_view label) const {
  normalizeLabel(label, key_);
  std::int32_t number = labels_.find(key_);
  return number < 0 ? nullptr : &references_[static_cast<std::size_t>(number)];
}

std::size_t parseReferenceDefinitions(std::string_view content, ReferenceMap& refs) {
  std::size_t pos = 0;
  while (pos < content.size() && content[pos] == '[') {
    std::size_t next = parseDefinition(content, pos, refs);
    if (next == kNoMatch) break;
    pos = next;
  }
  return pos;
}

}  // namespace markdown
