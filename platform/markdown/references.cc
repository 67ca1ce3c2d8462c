#include "platform/markdown/references.h"

#include <algorithm>

#include "platform/markdown/link_syntax.h"
#include "platform/markdown/memory_budget.h"

namespace markdown {

namespace {

// The longest definition kept as its place in the source: a longer one (an
// image's "data:" address) is read once, its record small beside it.
constexpr std::uint32_t kMostReadAgain = 512;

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

// A definition's parts where they stand in its text, escapes unresolved.
struct Parts {
  std::string_view label;
  std::string_view destination;
  std::string_view title;  // between its delimiters
  bool hasTitle = false;
};

// One definition at `pos`; returns the position after it or npos. Reads
// nothing past that position but when it finds no definition or no title.
std::size_t scanDefinition(std::string_view s, std::size_t pos, Parts& parts) {
  std::size_t i = scanLinkLabel(s, pos, parts.label);
  if (i == kNoMatch || i >= s.size() || s[i] != ':') return kNoMatch;
  i = skipSpacesAndLineEnd(s, i + 1);
  std::size_t destEnd = scanLinkDestination(s, i, parts.destination);
  if (destEnd == kNoMatch) return kNoMatch;
  std::string unescapedTitle;
  std::size_t titleStart = skipSpacesAndLineEnd(s, destEnd);
  if (titleStart > destEnd) {
    std::size_t titleEnd = scanLinkTitle(s, titleStart, unescapedTitle);
    std::size_t end = titleEnd == kNoMatch ? kNoMatch : endOfBlankRest(s, titleEnd);
    if (end != kNoMatch) {
      parts.hasTitle = true;
      parts.title = s.substr(titleStart + 1, titleEnd - titleStart - 2);
      return end;
    }
  }
  return endOfBlankRest(s, destEnd);
}

// One definition at `pos`, recorded in `refs`; returns the position after
// it or npos.
std::size_t parseDefinition(std::string_view s, std::size_t pos, ReferenceMap& refs) {
  Parts parts;
  std::size_t end = scanDefinition(s, pos, parts);
  if (end == kNoMatch) return kNoMatch;
  TextStore& texts = refs.texts();
  refs.add(parts.label, s.substr(pos, end - pos),
           Reference{unescapedSpan(parts.destination, texts), unescapedSpan(parts.title, texts),
                     parts.hasTitle});
  return end;
}

}  // namespace

namespace {

// The key of a definition's text: its label, normalized.
void definitionKey(std::string_view definition, std::string& key) {
  std::string_view label;
  scanLinkLabel(definition, 0, label);
  normalizeLabel(label, key);
}

}  // namespace

ReferenceMap::ReferenceMap(std::string_view source)
    : labels_(source, definitionKey), source_(source), texts_(source) {}

void ReferenceMap::add(std::string_view label, std::string_view text, Reference ref) {
  normalizeLabel(label, key_);
  bool added = false;
  // A span of no bytes stands anywhere: an empty one is made in the arena.
  auto inSource = [](Span s) { return s.length == 0 || (s.offset & kInArena) == 0; };
  Span place = texts_.refer(text);
  if (place.length > 0 && place.length <= kMostReadAgain && inSource(place) && inSource(ref.destination) &&
      inSource(ref.title)) {
    labels_.add(key_, &added, text);
    return;
  }
  // A label that reads as its key is kept where it stands.
  std::int32_t number = labels_.add(key_ == label ? label : std::string_view(key_), &added);
  if (!added) return;
  budgeted(records_).push_back(ref);
  budgeted(recordLabels_).push_back(number);
}

std::optional<Reference> ReferenceMap::find(std::string_view label) const {
  normalizeLabel(label, key_);
  std::int32_t number = labels_.find(key_);
  if (number < 0) return std::nullopt;
  std::string_view text = labels_.written(number);
  if (text.empty()) {
    auto it = std::lower_bound(recordLabels_.begin(), recordLabels_.end(), number);
    return records_[static_cast<std::size_t>(it - recordLabels_.begin())];
  }
  // Its text read again gives the parts it gave when it was added: the
  // scan stops where the definition did.
  Parts parts;
  scanDefinition(text, 0, parts);
  auto where = [this](std::string_view s) {
    if (s.empty()) return Span{};
    return Span{static_cast<std::uint32_t>(s.data() - source_.data()), static_cast<std::uint32_t>(s.size())};
  };
  return Reference{where(parts.destination), where(parts.title), parts.hasTitle};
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
