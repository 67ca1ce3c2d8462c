#include "platform/markdown/references.h"

#include <algorithm>
#include <cstring>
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
  definitionKey(source_.substr(e.place & ~kPossible, e.length), folded_);
  return folded_;
}

std::size_t ReferenceMap::entryOf(std::string_view key, std::uint32_t hash, std::uint32_t noted) const {
  const std::uint16_t tag = tagOf(hash);
  const std::uint32_t notedPlace = noted == 0 ? 0 : kPossible | noted;
  for (std::size_t i = homeOf(hash, size_);; i = i + 1 == size_ ? 0 : i + 1) {
    const Entry& e = entries_[i];
    if (e.tag == 0 || (e.tag == tag && (e.place == notedPlace || labelOf(e) == key))) return i;
  }
}

void ReferenceMap::reserve(std::size_t count) {
  std::size_t size = count * 8 / kMaxLoadEighths + 1;
  if (size > size_) resize(size);
}

std::size_t ReferenceMap::slotFor(std::string_view key, std::uint32_t hash, std::uint32_t noted) {
  if (size_ > 0) {
    std::size_t at = entryOf(key, hash, noted);
    if (entries_[at].tag != 0 || 8 * (used_ + 1) <= kMaxLoadEighths * size_) return at;
  }
  resize(std::max<std::size_t>(64, 2 * size_));
  return entryOf(key, hash, noted);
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
  ++resizes_;
  for (std::size_t i = 0; i < oldSize; ++i) {
    if (old[i].tag == 0) continue;
    std::size_t at = homeOf(hashString(labelOf(old[i])), size_);
    while (entries_[at].tag != 0) at = at + 1 == size_ ? 0 : at + 1;
    entries_[at] = old[i];
  }
  if (budget != nullptr) budget->give(oldSize * sizeof(Entry));
}

namespace {

// Whether the byte at `at` is escaped: an odd run of backslashes before it.
bool escaped(std::string_view s, std::size_t at) {
  std::size_t backslashes = 0;
  while (backslashes < at && s[at - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

}  // namespace

void ReferenceMap::notePossibleDefinitions() {
  // Each definition's label ends in "]:". Closing brackets stand far apart
  // in prose (every link has one): memchr passes over the bytes between
  // them faster than any look at every byte.
  auto forEachLabelEnd = [this](auto&& f) {
    const char* p = source_.data();
    const char* end = p + source_.size();
    for (const void* at = std::memchr(p, ']', source_.size()); at != nullptr;) {
      const char* bracket = static_cast<const char*>(at);
      if (bracket + 1 == end) break;
      if (bracket[1] == ':') f(static_cast<std::size_t>(bracket - p));
      at = std::memchr(bracket + 1, ']', static_cast<std::size_t>(end - bracket - 1));
    }
  };
  forEachLabelEnd([this](std::size_t) { ++mostDefinitions_; });
  if (mostDefinitions_ == 0) return;
  reserve(mostDefinitions_);
  forEachLabelEnd([this](std::size_t close) {
    if (escaped(source_, close)) return;
    // The label opens at the first bracket before that is not escaped:
    // a label holds none.
    for (std::size_t i = close; i > 0 && close - i <= kMaxLabelLength + 1;) {
      --i;
      char c = source_[i];
      if ((c != '[' && c != ']') || escaped(source_, i)) continue;
      std::string_view label;
      if (c == ']' || scanLinkLabel(source_, i, label) != close + 1) return;
      if (label.find_first_of("\r\n") != std::string_view::npos) {
        // Its lines may be those of a block quote or list item, whose
        // marks are not part of the label.
        unnoted_ = true;
      } else if (i < kPossible) {
        notePossible(label, i);
      } else {
        unnoted_ = true;  // too far into the source to note: looked for by reading ahead
      }
      return;
    }
  });
}

void ReferenceMap::notePossible(std::string_view label, std::size_t open) {
  normalizeLabel(label, key_);
  const std::uint32_t hash = hashString(key_);
  Entry& e = entries_[slotFor(key_, hash, 0)];
  if (e.tag == 0) {
    ++used_;
  } else if (!(e.place & kPossible)) {
    return;
  }
  // The last place of a label is the one to read ahead to.
  e = Entry{kPossible | static_cast<std::uint32_t>(open), static_cast<std::uint16_t>(label.size() + 2), tagOf(hash)};
}

void ReferenceMap::add(std::string_view label, std::string_view text, Reference ref) {
  normalizeLabel(label, key_);
  const std::uint32_t hash = hashString(key_);
  // A label is most often defined once, where it was noted.
  const std::size_t at = texts_.offsetInSource(label);
  const auto noted = at != kNotInSource && at > 0 && at - 1 < kPossible ? static_cast<std::uint32_t>(at - 1) : 0;
  Entry& e = entries_[slotFor(key_, hash, noted)];
  if (e.tag != 0 && !(e.place & kPossible)) return;
  if (e.tag == 0) ++used_;
  // A span of no bytes stands anywhere: an empty one is made in the arena.
  auto inSource = [](Span s) { return s.length == 0 || (s.offset & kInArena) == 0; };
  Span place = texts_.refer(text);
  if (place.length > 0 && place.length <= kMostReadAgain && inSource(place) && place.offset < kPossible &&
      inSource(ref.destination) && inSource(ref.title)) {
    e = Entry{place.offset, static_cast<std::uint16_t>(place.length), tagOf(hash)};
  } else {
    // A label that reads as its key is kept where it stands.
    Span kept = key_ == label ? texts_.refer(label) : texts_.store(key_);
    budgeted(records_).push_back(Record{ref, kept});
    e = Entry{kRecord | static_cast<std::uint32_t>(records_.size() - 1), 0, tagOf(hash)};
  }
}

std::optional<Reference> ReferenceMap::find(std::string_view label) {
  if (empty()) return std::nullopt;
  normalizeLabel(label, wanted_);
  const std::uint32_t hash = hashString(wanted_);
  auto entry = [&]() -> const Entry* {
    if (size_ == 0) return nullptr;
    const Entry& e = entries_[entryOf(wanted_, hash)];
    return e.tag == 0 ? nullptr : &e;
  };
  const Entry* e = entry();
  if (readAhead_ != nullptr) {
    // Read ahead as far as the last place the label may be defined, or
    // to the end when a label of lines may be it.
    if (e != nullptr && (e->place & kPossible)) {
      const std::size_t resizes = resizes_;
      const std::size_t index = static_cast<std::size_t>(e - entries_.get());
      readAhead_->readTo((e->place & ~kPossible) + 1);
      // A definition read takes the place of the noted one.
      e = resizes == resizes_ ? &entries_[index] : entry();
    }
    if ((e == nullptr || (e->place & kPossible)) && unnoted_) {
      readAhead_->readTo(source_.size());
      e = entry();
    }
  }
  if (e == nullptr || (e->place & kPossible)) return std::nullopt;
  if (e->place & kRecord) return records_[e->place & ~kRecord].ref;
  // Its text read again gives the parts it gave when it was added: the
  // scan stops where the definition did.
  Parts parts;
  scanDefinition(source_.substr(e->place, e->length), 0, parts);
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
