#include "platform/markdown/references.h"

#include <algorithm>
#include <new>

#include "platform/markdown/link_syntax.h"
#include "platform/markdown/memory_budget.h"
#include "platform/markdown/string_hash.h"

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

// The table is kept at most this full, in eighths: an entry's tag rules
// out nearly every other label it meets on its way without reading it.
constexpr std::size_t kMaxLoadEighths = 7;

std::uint16_t tagOf(std::uint32_t hash) {
  auto tag = static_cast<std::uint16_t>(hash);
  return tag == 0 ? 1 : tag;
}

// The first entry to look at for `hash` in a table of `size` entries.
std::size_t homeOf(std::uint32_t hash, std::size_t size) {
  return static_cast<std::size_t>((std::uint64_t{hash} * size) >> 32);
}

}  // namespace

ReferenceMap::ReferenceMap(std::string_view source) : source_(source), texts_(source) {}

std::string_view ReferenceMap::labelOf(const Entry& e) const {
  if (e.place & kRecord) return texts_.view(records_[e.place & ~kRecord].label);
  definitionKey(source_.substr(e.place, e.length), folded_);
  return folded_;
}

std::size_t ReferenceMap::entryOf(std::string_view key, std::uint32_t hash) const {
  const std::uint16_t tag = tagOf(hash);
  for (std::size_t i = homeOf(hash, size_);; i = i + 1 == size_ ? 0 : i + 1) {
    const Entry& e = entries_[i];
    if (e.tag == 0 || (e.tag == tag && labelOf(e) == key)) return i;
  }
}

void ReferenceMap::reserve(std::size_t count) {
  std::size_t size = count * 8 / kMaxLoadEighths + 1;
  if (size > size_) resize(size);
}

void ReferenceMap::resize(std::size_t size) {
  // Both tables are counted while the entries move over.
  MemoryBudget* budget = currentBudget();
  if (budget != nullptr) budget->take(size * sizeof(Entry));
  // Zeroed pages that no entry touches are not memory yet: calloc, not a
  // vector that writes each entry.
  auto* entries = static_cast<Entry*>(std::calloc(size, sizeof(Entry)));
  if (entries == nullptr) {
    if (budget != nullptr) budget->give(size * sizeof(Entry));
    throw std::bad_alloc();
  }
  std::unique_ptr<Entry[], Free> old(entries);
  old.swap(entries_);
  const std::size_t oldSize = size_;
  size_ = size;
  for (std::size_t i = 0; i < oldSize; ++i) {
    if (old[i].tag == 0) continue;
    std::size_t at = homeOf(hashString(labelOf(old[i])), size_);
    while (entries_[at].tag != 0) at = at + 1 == size_ ? 0 : at + 1;
    entries_[at] = old[i];
  }
  if (budget != nullptr) budget->give(oldSize * sizeof(Entry));
}

void ReferenceMap::add(std::string_view label, std::string_view text, Reference ref) {
  normalizeLabel(label, key_);
  if (8 * (used_ + 1) > kMaxLoadEighths * size_) resize(std::max<std::size_t>(64, 2 * size_));
  const std::uint32_t hash = hashString(key_);
  Entry& e = entries_[entryOf(key_, hash)];
  if (e.tag != 0) return;
  // A span of no bytes stands anywhere: an empty one is made in the arena.
  auto inSource = [](Span s) { return s.length == 0 || (s.offset & kInArena) == 0; };
  Span place = texts_.refer(text);
  if (place.length > 0 && place.length <= kMostReadAgain && inSource(place) &&
      inSource(ref.destination) && inSource(ref.title)) {
    e = Entry{place.offset, static_cast<std::uint16_t>(place.length), tagOf(hash)};
  } else {
    // A label that reads as its key is kept where it stands.
    Span kept = key_ == label ? texts_.refer(label) : texts_.store(key_);
    budgeted(records_).push_back(Record{ref, kept});
    e = Entry{kRecord | static_cast<std::uint32_t>(records_.size() - 1), 0, tagOf(hash)};
  }
  ++used_;
}

std::optional<Reference> ReferenceMap::find(std::string_view label) const {
  if (used_ == 0) return std::nullopt;
  normalizeLabel(label, key_);
  const Entry& e = entries_[entryOf(key_, hashString(key_))];
  if (e.tag == 0) return std::nullopt;
  if (e.place & kRecord) return records_[e.place & ~kRecord].ref;
  // Its text read again gives the parts it gave when it was added: the
  // scan stops where the definition did.
  Parts parts;
  scanDefinition(source_.substr(e.place, e.length), 0, parts);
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
