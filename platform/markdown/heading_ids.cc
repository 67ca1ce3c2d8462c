#include "platform/markdown/heading_ids.h"

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <functional>
#include <new>

#include "platform/markdown/memory_budget.h"
#include "platform/markdown/string_hash.h"
#include "platform/text/unicode.h"

namespace markdown {

namespace {

// For each ASCII byte, the byte it stands for in an id (lower-cased), or 0
// for a separator.
constexpr std::array<char, 128> kAsciiIdByte = [] {
  std::array<char, 128> t{};
  for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) {
    t[static_cast<unsigned char>(c)] = c;
    t[static_cast<unsigned char>(c - 'a' + 'A')] = c;
  }
  return t;
}();

// "00" to "99": two digits a step, half the divisions.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// For each character of two bytes in UTF-8 (U+0080 to U+07FF, from 0), its
// lower case when it is a letter or a number, else 0. Made the first time a
// heading needs it.
const std::array<char32_t, 0x780>& twoByteCharacters() {
  static const std::array<char32_t, 0x780> table = [] {
    std::array<char32_t, 0x780> t{};
    for (char32_t c = 0x80; c < 0x800; ++c) {
      if (unicode::isLetter(c) || unicode::isNumber(c)) t[c - 0x80] = unicode::toLower(c);
    }
    return t;
  }();
  return table;
}

// Writes `c` (a valid code point) in UTF-8 at `out`; returns the end.
char* writeUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Appends "-" and `number` in decimal.
void appendSuffix(std::string& id, std::uint32_t number) {
  char text[11];
  char* first = text + sizeof text;
  while (number >= 100) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * (number % 100)], 2);
    number /= 100;
  }
  if (number >= 10) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * number], 2);
  } else {
    *--first = static_cast<char>('0' + number);
  }
  *--first = '-';
  id.append(first, static_cast<std::size_t>(text + sizeof text - first));
}

}  // namespace

std::string automaticHeadingId(std::string_view headingText) {
  std::string id;
  automaticHeadingId(headingText, id);
  return id;
}

void automaticHeadingId(std::string_view headingText, std::string& id) {
  // ASCII, most of the text, written in place: no Unicode table, and no
  // more bytes than it reads. Every separator is written as '-' unless one
  // stands before it (or nothing, as if one did): no branch that turns at
  // each word. One left at the end comes off after.
  id.resize(headingText.size());
  char* const out = id.data();  // a local: the stores need not reload it
  std::size_t length = 0;
  char last = '-';
  std::size_t i = 0;
  for (; i < headingText.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(headingText[i]);
    if (byte >= 0x80) break;
    char kept = kAsciiIdByte[byte];
    char written = kept != 0 ? kept : '-';
    out[length] = written;
    length += static_cast<std::size_t>(kept != 0 || last != '-');
    last = written;
  }
  if (i == headingText.size()) {
    id.resize(length - (length > 0 && last == '-'));
    if (id.empty()) id = "empty";
    return;
  }
  // The rest, from the first byte past ASCII: each character written
  // lower-cased, or a separator noted. A character of two bytes (Latin,
  // Greek, Cyrillic...) is looked up in a table; its lower case and each
  // separator take at most twice the bytes read.
  bool separatorPending = length > 0 && last == '-';
  length -= separatorPending;
  id.resize(length + 2 * (headingText.size() - i));
  char* cursor = id.data() + length;
  const auto& twoBytes = twoByteCharacters();
  while (i < headingText.size()) {
    auto byte = static_cast<unsigned char>(headingText[i]);
    char32_t lowered = 0;
    if (byte < 0x80) {
      lowered = static_cast<unsigned char>(kAsciiIdByte[byte]);
      ++i;
    } else if (byte >= 0xC2 && byte < 0xE0 && i + 1 < headingText.size() &&
               (static_cast<unsigned char>(headingText[i + 1]) & 0xC0) == 0x80) {
      lowered = twoBytes[((byte & 0x1Fu) << 6 | (static_cast<unsigned char>(headingText[i + 1]) & 0x3Fu)) - 0x80];
      i += 2;
    } else {
      std::size_t len = 0;
      char32_t c = unicode::decodeUtf8(headingText.substr(i), len);
      i += len;
      // U+FFFD, the mark of an invalid byte, separates too.
      if (unicode::isLetter(c) || unicode::isNumber(c)) lowered = unicode::toLower(c);
    }
    if (lowered == 0) {
      separatorPending = true;
      continue;
    }
    if (separatorPending && cursor != id.data()) *cursor++ = '-';
    separatorPending = false;
    cursor = writeUtf8(cursor, lowered);
  }
  id.resize(static_cast<std::size_t>(cursor - id.data()));
  if (id.empty()) id = "empty";
}

std::string_view splitExplicitId(std::string_view text, std::string_view& id) {
  id = {};
  if (text.empty() || text.back() != '}') return text;
  std::size_t open = text.rfind("{#");
  if (open == std::string_view::npos) return text;
  std::string_view candidate = text.substr(open + 2, text.size() - open - 3);
  if (candidate.empty()) return text;
  for (char c : candidate) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '{' || c == '}') return text;
  }
  id = candidate;
  return text.substr(0, open);
}

std::string_view atxHeadingText(std::string_view rest, std::string_view& explicitId) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
  };
  std::string_view content = trim(splitExplicitId(trim(rest), explicitId));
  // A closing run of '#' goes when white space precedes it.
  std::size_t closing = content.find_last_not_of('#');
  if (closing == std::string_view::npos) return {};
  if (closing + 1 < content.size() && (content[closing] == ' ' || content[closing] == '\t')) {
    return trim(content.substr(0, closing));
  }
  return content;
}

namespace {

// A key: the kind of its place in the top two bits, the offset below.
constexpr int kPlaceShift = 30;
constexpr std::uint32_t kOffsetBits = (1u << kPlaceShift) - 1;
// A meta: the flags in the low five bits, eleven bits of the hash above
// (never all 0, so that a used slot's meta is not 0).
constexpr int kTagShift = 5;
constexpr int kTagBits = 16 - kTagShift;

// The bits of a hash that a slot keeps: those below the part's.
std::uint16_t tagOf(std::uint32_t hash) {
  auto tag = static_cast<std::uint16_t>(hash >> (32 - 8 - kTagBits) & ((1u << kTagBits) - 1));
  return tag == 0 ? 1 : tag;
}
std::uint16_t tagOfMeta(std::uint16_t meta) { return static_cast<std::uint16_t>(meta >> kTagShift); }
// The first slot to look at for `tag` in a part of `size` slots.
std::size_t homeOf(std::uint16_t tag, std::size_t size) { return (std::size_t{tag} * size) >> kTagBits; }

// A part is kept at most this full, in eighths. It doubles while it is
// small, where its memory does not count, and then grows by a quarter.
constexpr std::size_t kMaxLoadEighths = 7;
constexpr std::size_t kFirstPartSize = 16;
constexpr std::size_t kDoublingPartSize = 256;

}  // namespace

HeadingIds::Suffixed HeadingIds::split(std::string_view id) {
  // Most ids end in a letter.
  if (id.empty() || id.back() < '0' || id.back() > '9') return {};
  std::size_t dash = id.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == id.size() || id[dash + 1] == '0' ||
      id.size() - dash - 1 > 9) {
    return {};
  }
  std::uint32_t number = 0;
  for (char c : id.substr(dash + 1)) {
    if (c < '0' || c > '9') return {};
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return {id.substr(0, dash), number};
}

std::uint32_t HeadingIds::hashOf(std::string_view id) { return hashString(id); }

std::string_view HeadingIds::keyOf(std::uint32_t key) {
  std::size_t offset = key & kOffsetBits;
  switch (static_cast<Place>(key >> kPlaceShift)) {
    case Place::kCopy: {
      std::size_t length = 0;
      int shift = 0;
      for (;; shift += 7) {
        auto byte = static_cast<unsigned char>(copies_[offset++]);
        length |= std::size_t{byte & 0x7Fu} << shift;
        if (byte < 0x80) break;
      }
      return std::string_view(copies_).substr(offset, length);
    }
    case Place::kBraced: {
      std::string_view rest = source_.substr(offset);
      return rest.substr(0, rest.find('}'));
    }
    case Place::kSpan:
      automaticHeadingId(source_.substr(spans_[offset].offset, spans_[offset].length), made_);
      return made_;
    case Place::kAtxRest: break;
  }
  std::string_view rest = source_.substr(offset);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  std::string_view explicitId;
  automaticHeadingId(atxHeadingText(rest, explicitId), made_);
  return made_;
}

HeadingIds::Where HeadingIds::placeOfExplicit(std::string_view id) const {
  std::less_equal<const char*> notAfter;
  const char* end = source_.data() + source_.size();
  // An explicit id holds no '}' and is followed by one.
  if (id.empty() || !notAfter(source_.data(), id.data()) || !notAfter(id.data() + id.size(), end) ||
      id.data() + id.size() == end || id.data()[id.size()] != '}') {
    return kCopied;
  }
  auto offset = static_cast<std::size_t>(id.data() - source_.data());
  if (offset > kOffsetBits) return kCopied;
  return Where{Place::kBraced, offset, 0};
}

HeadingIds::SlotRef HeadingIds::find(std::string_view id, std::uint32_t hash) {
  const std::size_t part = hash >> (32 - kPartBits);
  const Part& p = parts_[part];
  const std::size_t size = p.size;
  if (size == 0) return kNoSlot;
  const std::uint16_t tag = tagOf(hash);
  const Slot* slots = p.slots.get();
  for (std::size_t i = homeOf(tag, size);; i = i + 1 == size ? 0 : i + 1) {
    const std::uint16_t m = slots[i].meta;
    if (m == 0) return kNoSlot;
    if (tagOfMeta(m) == tag && keyOf(slots[i].key()) == id) return part << 32 | i;
  }
}

HeadingIds::SlotRef HeadingIds::slotOfKey(std::uint32_t key, std::uint32_t hash) const {
  const std::size_t part = hash >> (32 - kPartBits);
  const Part& p = parts_[part];
  const std::size_t size = p.size;
  std::size_t i = homeOf(tagOf(hash), size);
  while (p.slots[i].key() != key) i = i + 1 == size ? 0 : i + 1;
  return part << 32 | i;
}

void HeadingIds::grow(Part& part) {
  const std::size_t oldSize = part.size;
  const std::size_t size = oldSize == 0                    ? kFirstPartSize
                           : oldSize < kDoublingPartSize ? 2 * oldSize
                                                         : oldSize + oldSize / 4;
  // Both are counted while the slots move over.
  MemoryBudget* budget = currentBudget();
  if (budget != nullptr) budget->take(size * sizeof(Slot));
  std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[size]());
  if (slots == nullptr) {
    if (budget != nullptr) budget->give(size * sizeof(Slot));
    throw std::bad_alloc();
  }
  for (std::size_t j = 0; j < oldSize; ++j) {
    const Slot& slot = part.slots[j];
    if (slot.meta == 0) continue;
    // The tag gives the place in a part of any size.
    std::size_t i = homeOf(tagOfMeta(slot.meta), size);
    while (slots[i].meta != 0) i = i + 1 == size ? 0 : i + 1;
    slots[i] = slot;
  }
  part.slots.swap(slots);
  part.size = static_cast<std::uint32_t>(size);
  if (budget != nullptr) budget->give(oldSize * sizeof(Slot));
}

HeadingIds::Entry HeadingIds::findOrAdd(std::string_view id, Where where) {
  std::uint32_t hash = hashOf(id);
  SlotRef at = find(id, hash);
  if (at == kNoSlot) {
    const std::size_t partIndex = hash >> (32 - kPartBits);
    Part& part = parts_[partIndex];
    if (8 * (part.used + 1) > kMaxLoadEighths * part.size) grow(part);
    if (where.place == Place::kSpan) {
      if (spans_.size() <= kOffsetBits && where.offset <= UINT32_MAX && where.length <= UINT32_MAX) {
        budgeted(spans_).push_back(
            SourceSpan{static_cast<std::uint32_t>(where.offset), static_cast<std::uint32_t>(where.length)});
        where.offset = spans_.size() - 1;
      } else {
        where.place = Place::kCopy;
      }
    }
    if (where.place != Place::kCopy && where.offset > kOffsetBits) where.place = Place::kCopy;
    if (where.place == Place::kCopy) {
      reserveCounted(copies_, id.size() + 5);
      where.offset = copies_.size();
      for (std::size_t n = id.size(); ; n >>= 7) {
        copies_ += static_cast<char>(n < 0x80 ? n : (n & 0x7F) | 0x80);
        if (n < 0x80) break;
      }
      copies_ += id;
    }
    const std::uint32_t key =
        static_cast<std::uint32_t>(where.place) << kPlaceShift | static_cast<std::uint32_t>(where.offset);
    const std::size_t size = part.size;
    const std::uint16_t tag = tagOf(hash);
    std::size_t i = homeOf(tag, size);
    while (part.slots[i].meta != 0) i = i + 1 == size ? 0 : i + 1;
    part.slots[i] = Slot{static_cast<std::uint16_t>(tag << kTagShift), static_cast<std::uint16_t>(key),
                         static_cast<std::uint16_t>(key >> 16)};
    ++part.used;
    at = partIndex << 32 | i;
    return Entry{at, key, hash};
  }
  return Entry{at, keyAt(at), hash};
}

namespace {

// The place in a table of `size` slots (a power of two) of a key of 32 bits.
std::size_t homeOfKey(std::uint32_t key, std::size_t size) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
}

}  // namespace

HeadingIds::Numbers HeadingIds::numbersOf(SlotRef slot) {
  if (!(meta(slot) & kHasNumbers)) return Numbers{};
  std::uint32_t key = keyAt(slot);
  const std::size_t mask = numberSlots_.size() - 1;
  for (std::size_t i = homeOfKey(key, numberSlots_.size());; i = (i + 1) & mask) {
    const KeyedNumbers& n = numbers_[numberSlots_[i] - 1];
    if (n.key == key) return n.numbers;
  }
}

std::uint32_t HeadingIds::numbersIndex(SlotRef slot) {
  std::uint32_t key = keyAt(slot);
  if (meta(slot) & kHasNumbers) {
    const std::size_t mask = numberSlots_.size() - 1;
    for (std::size_t i = homeOfKey(key, numberSlots_.size());; i = (i + 1) & mask) {
      std::uint32_t n = numberSlots_[i] - 1;
      if (numbers_[n].key == key) return n;
    }
  }
  meta(slot) |= kHasNumbers;
  if (2 * (numbers_.size() + 1) > numberSlots_.size()) {
    std::size_t size = numberSlots_.empty() ? 64 : 2 * numberSlots_.size();
    std::size_t before = numberSlots_.capacity();
    std::vector<std::uint32_t>(size, 0).swap(numberSlots_);
    countCapacity(numberSlots_, before);
    for (std::size_t n = 0; n < numbers_.size(); ++n) {
      std::size_t i = homeOfKey(numbers_[n].key, size);
      while (numberSlots_[i] != 0) i = (i + 1) & (size - 1);
      numberSlots_[i] = static_cast<std::uint32_t>(n + 1);
    }
  }
  std::size_t i = homeOfKey(key, numberSlots_.size());
  while (numberSlots_[i] != 0) i = (i + 1) & (numberSlots_.size() - 1);
  budgeted(numbers_).push_back(KeyedNumbers{key, Numbers{}});
  numberSlots_[i] = static_cast<std::uint32_t>(numbers_.size());
  return static_cast<std::uint32_t>(numbers_.size() - 1);
}

void HeadingIds::claimAutomatic(std::string_view headingText, std::string& id, std::size_t atxRest) {
  RecentText* recent = nullptr;
  if (!headingText.empty() && headingText.size() <= sizeof recent->text) {
    // Its place by its length and its first and last bytes, where a hash of
    // it all would cost as much again for the distinct titles, which miss.
    auto n = static_cast<unsigned>(headingText.size());
    auto first = static_cast<unsigned char>(headingText.front());
    auto lastByte = static_cast<unsigned char>(headingText.back());
    recent = &recent_[(n * 0x9E37u + first * 0x85EBu + lastByte * 0xC2B2u) >> 4 & (kRecentTexts - 1)];
    if (recent->length == headingText.size() &&
        std::memcmp(recent->text, headingText.data(), headingText.size()) == 0) {
      id.assign(recent->id, recent->idLength);
      Entry self{slotOfKey(recent->key, recent->hash), recent->key, recent->hash};
      std::uint32_t numbers = claimAt(self, id, recent->numbers);
      if (numbers != kUnknown) recent->numbers = numbers;
      return;
    }
  }
  automaticHeadingId(headingText, id);
  Where where = kCopied;
  std::less_equal<const char*> notAfter;
  if (atxRest != kElsewhere) {
    where = Where{Place::kAtxRest, atxRest, 0};
  } else if (notAfter(source_.data(), headingText.data()) &&
             notAfter(headingText.data() + headingText.size(), source_.data() + source_.size())) {
    where = Where{Place::kSpan, static_cast<std::size_t>(headingText.data() - source_.data()), headingText.size()};
  }
  Entry self = findOrAdd(id, where);
  if (recent != nullptr && id.size() <= sizeof recent->id) {
    recent->length = static_cast<std::uint8_t>(headingText.size());
    std::memcpy(recent->text, headingText.data(), headingText.size());
    recent->idLength = static_cast<std::uint8_t>(id.size());
    std::memcpy(recent->id, id.data(), id.size());
    recent->key = self.key;
    recent->hash = self.hash;
    recent->numbers = kUnknown;
  }
  claimAt(self, id, kUnknown);
}

std::uint32_t HeadingIds::claimAt(Entry self, std::string& id, std::uint32_t numbers) {
  if (!(meta(self.slot) & kClaimed)) {
    // Taken as one of the run of suffixes of its base?
    Suffixed s = split(id);
    SlotRef base = s.number == 0 ? kNoSlot : find(s.base);
    if (base == kNoSlot || s.number >= numbersOf(base).nextClaimSuffix) {
      meta(self.slot) |= kClaimed;
      if (s.number != 0) {
        Entry b = findOrAdd(s.base);
        meta(b.slot) |= kClaimedWithSuffix;
      }
      budgeted(claims_).push_back(Claim{self.key, self.hash, 0, s.number == 0});
      return kUnknown;
    }
  }
  if (numbers == kUnknown) numbers = numbersIndex(self.slot);
  const std::size_t baseLength = id.size();
  std::uint32_t suffix = 0;
  for (;;) {
    suffix = numbers_[numbers].numbers.nextClaimSuffix++;
    id.resize(baseLength);
    appendSuffix(id, suffix);
    // Past the run handed out, only an id taken as it is can be in the way.
    if (!(meta(self.slot) & kClaimedWithSuffix)) break;
    SlotRef taken = find(id);
    if (taken == kNoSlot || !(meta(taken) & kClaimed)) break;
  }
  budgeted(claims_).push_back(Claim{self.key, self.hash, suffix, numbers});
  return numbers;
}

bool HeadingIds::registered(std::string_view id, std::uint32_t& counter) {
  Suffixed s = split(id);
  SlotRef base = kNoSlot;
  if (s.number != 0) {
    base = find(s.base);
    if (base == kNoSlot) return false;
  }
  // An id of the form base-N has an entry only when its base says so.
  if (base == kNoSlot || (meta(base) & kRegisteredWithSuffix)) {
    SlotRef self = find(id);
    if (self != kNoSlot && (meta(self) & kRegistered)) {
      counter = numbersOf(self).counter;
      return true;
    }
  }
  if (base != kNoSlot && s.number < numbersOf(base).registeredRun) {
    counter = 0;
    return true;
  }
  return false;
}

void HeadingIds::setCounter(std::string_view id, std::uint32_t counter, Where where) {
  Entry e = findOrAdd(id, where);
  Suffixed s = split(id);
  if (s.number != 0) {
    Entry base = findOrAdd(s.base);
    meta(base.slot) |= kRegisteredWithSuffix;
    refresh(e);
  }
  meta(e.slot) |= kRegistered;
  if (counter != numbersOf(e.slot).counter) numbers(e.slot).counter = counter;
}

void HeadingIds::enroll(std::string_view id, Where where) {
  Suffixed s = split(id);
  if (s.number != 0) {
    Entry base = findOrAdd(s.base);
    if (s.number == numbersOf(base.slot).registeredRun) {
      ++numbers(base.slot).registeredRun;
      return;
    }
  }
  setCounter(id, 0, where);
}

std::string_view HeadingIds::unique(std::string_view id, bool automatic) {
  if (automatic && claimsFront_ < claims_.size()) {
    Claim claim = claims_[claimsFront_++];
    // The second pass lags behind by a few headings: the queue starts
    // again once it has caught up.
    if (claimsFront_ == claims_.size()) {
      claims_.clear();
      claimsFront_ = 0;
    }
    SlotRef self = slotOfKey(claim.key, claim.hash);
    if (claim.suffix == 0) {
      // The common case: an id of no suffixed form, which no other heading
      // has registered.
      if (!(meta(self) & kRegistered) && claim.numbersOrPlain) {
        meta(self) |= kRegistered;
        return id;
      }
    } else if (Numbers& base = numbers_[claim.numbersOrPlain].numbers;
               !(meta(self) & kRegisteredWithSuffix) && base.registeredRun == claim.suffix) {
      // A repeated title's next suffix, the next of its base's run.
      ++base.registeredRun;
      return id;
    }
  }
  // An explicit id registered as it is stays where it stands in the source.
  const Where explicitPlace = automatic ? kCopied : placeOfExplicit(id);
  result_.assign(id);
  std::uint32_t counter = 0;
  bool moved = false;
  while (registered(result_, counter)) {
    moved = true;
    candidate_.assign(result_);
    appendSuffix(candidate_, counter + 1);
    std::uint32_t ignored = 0;
    if (!registered(candidate_, ignored)) {
      setCounter(result_, counter + 1);
      result_.swap(candidate_);
    } else {
      result_ += "-1";
    }
  }
  enroll(result_, moved ? kCopied : explicitPlace);
  return result_;
}

}  // namespace markdown
