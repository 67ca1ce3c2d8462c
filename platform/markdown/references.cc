#include "platform/markdown/references.h"

#include <utility>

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

// One definition at `pos`; returns the position after it or npos.
std::size_t parseDefinition(std::string_view s, std::size_t pos, ReferenceMap& refs) {
  std::string_view label;
  std::size_t i = scanLinkLabel(s, pos, label);
  if (i == kNoMatch || i >= s.size() || s[i] != ':') return kNoMatch;
  i = skipSpacesAndLineEnd(s, i + 1);
  Reference ref;
  std::size_t destEnd = scanLinkDestination(s, i, ref.destination);
  if (destEnd == kNoMatch) return kNoMatch;
  std::size_t titleStart = skipSpacesAndLineEnd(s, destEnd);
  if (titleStart > destEnd) {
    std::size_t titleEnd = scanLinkTitle(s, titleStart, ref.title);
    std::size_t end = titleEnd == kNoMatch ? kNoMatch : endOfBlankRest(s, titleEnd);
    if (end != kNoMatch) {
      ref.hasTitle = true;
      refs.add(label, std::move(ref));
      return end;
    }
    ref.title.clear();
  }
  std::size_t end = endOfBlankRest(s, destEnd);
  if (end == kNoMatch) return kNoMatch;
  refs.add(label, std::move(ref));
  return end;
}

}  // namespace

void ReferenceMap::add(std::string_view label, Reference ref) {
  map_.try_emplace(normalizeLabel(label), std::move(ref));
}

const Reference* ReferenceMap::find(std::string_view label) const {
  auto it = map_.find(normalizeLabel(label));
  return it == map_.end() ? nullptr : &it->second;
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
