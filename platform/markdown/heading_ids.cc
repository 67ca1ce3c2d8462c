#include "platform/markdown/heading_ids.h"

#include <array>
#include <bit>
#include <cstring>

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

// A slot: its flags in the low bits, the key of its id's place above them
// (the kind of place in the key's top two bits), the top bits of its hash
// on top. A free slot is 0.
constexpr int kKeyShift = 5;
constexpr int kHashShift = 37;
constexpr int kHashBits = 64 - kHashShift;
constexpr std::uint64_t kFlagBits = (1u << kKeyShift) - 1;
constexpr std::uint32_t kOffsetBits = (1u << 30) - 1;

std::uint32_t keyOfSlot(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> kKeyShift); }
std::uint32_t hashBitsOf(std::uint32_t hash) { return hash >> (32 - kHashBits); }
std::uint32_t slotHashBits(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> kHashShift); }

// The table is kept at most this full, in eighths.
constexpr std::size_t kMaxLoadEighths = 6;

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

std::string_view HeadingIds::keyOf(Slot slot) {
  std::uint32_t key = keyOfSlot(slot);
  std::size_t offset = key & kOffsetBits;
  if (static_cast<Place>(key >> 30) == Place::kCopy) {
    std::size_t length = 0;
    int shift = 0;
    for (;; shift += 7) {
      auto byte = static_cast<unsigned char>(copies_[offset++]);
      length |= std::size_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) break;
    }
    return std::string_view(copies_).substr(offset, length);
  }
  std::string_view rest = source_.substr(offset);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  std::string_view explicitId;
  automaticHeadingId(atxHeadingText(rest, explicitId), made_);
  return made_;
}

std::size_t HeadingIds::find(std::string_view id, std::uint32_t hash) {
  if (slots_.empty()) return std::string_view::npos;
  const std::size_t mask = slots_.size() - 1;
  const int indexShift = 32 - std::countr_zero(slots_.size());
  for (std::size_t i = (hash >> indexShift) & mask;; i = (i + 1) & mask) {
    Slot slot = slots_[i];
    if (slot == 0) return std::string_view::npos;
    if (slotHashBits(slot) == hashBitsOf(hash) && keyOf(slot) == id) return i;
  }
}

std::size_t HeadingIds::slotOfKey(std::uint32_t key, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const int indexShift = 32 - std::countr_zero(slots_.size());
  std::size_t i = (hash >> indexShift) & mask;
  while (keyOfSlot(slots_[i]) != key) i = (i + 1) & mask;
  return i;
}

void HeadingIds::grow() {
  std::size_t size = slots_.empty() ? 1024 : 2 * slots_.size();
  std::vector<Slot> old;
  old.swap(slots_);
  {
    Held held(size * sizeof(Slot));
    std::vector<Slot> slots(size, 0);
    const std::size_t mask = size - 1;
    const int indexShift = 32 - std::countr_zero(size);
    for (Slot slot : old) {
      if (slot == 0) continue;
      // The hash's top bits are kept: they give the place in any table.
      std::uint32_t hash = slotHashBits(slot) << (32 - kHashBits);
      std::size_t i = (hash >> indexShift) & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
    slots_.swap(slots);
  }
  countCapacity(slots_, old.capacity());
}

HeadingIds::Entry HeadingIds::findOrAdd(std::string_view id, std::size_t atxRest) {
  std::uint32_t hash = hashOf(id);
  std::size_t at = find(id, hash);
  if (at == std::string_view::npos) {
    if (8 * (used_ + 1) > kMaxLoadEighths * slots_.size()) grow();
    std::uint32_t key;
    if (atxRest != kElsewhere && atxRest <= kOffsetBits) {
      key = static_cast<std::uint32_t>(Place::kAtxRest) << 30 | static_cast<std::uint32_t>(atxRest);
    } else {
      reserveCounted(copies_, id.size() + 5);
      key = static_cast<std::uint32_t>(Place::kCopy) << 30 | static_cast<std::uint32_t>(copies_.size());
      for (std::size_t n = id.size(); ; n >>= 7) {
        copies_ += static_cast<char>(n < 0x80 ? n : (n & 0x7F) | 0x80);
        if (n < 0x80) break;
      }
      copies_ += id;
    }
    const std::size_t mask = slots_.size() - 1;
    const int indexShift = 32 - std::countr_zero(slots_.size());
    at = (hash >> indexShift) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = Slot{key} << kKeyShift | Slot{hashBitsOf(hash)} << kHashShift;
    ++used_;
  }
  return Entry{at, keyOfSlot(slots_[at]), hash};
}

namespace {

// The place in a table of `size` slots (a power of two) of a key of 32 bits.
std::size_t homeOfKey(std::uint32_t key, std::size_t size) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
}

}  // namespace

HeadingIds::Numbers HeadingIds::numbersOf(std::size_t slot) const {
  if (!(slots_[slot] & kHasNumbers)) return Numbers{};
  std::uint32_t key = keyOfSlot(slots_[slot]);
  const std::size_t mask = numberSlots_.size() - 1;
  for (std::size_t i = homeOfKey(key, numberSlots_.size());; i = (i + 1) & mask) {
    const KeyedNumbers& n = numbers_[numberSlots_[i] - 1];
    if (n.key == key) return n.numbers;
  }
}

std::uint32_t HeadingIds::numbersIndex(std::size_t slot) {
  std::uint32_t key = keyOfSlot(slots_[slot]);
  if (slots_[slot] & kHasNumbers) {
    const std::size_t mask = numberSlots_.size() - 1;
    for (std::size_t i = homeOfKey(key, numberSlots_.size());; i = (i + 1) & mask) {
      std::uint32_t n = numberSlots_[i] - 1;
      if (numbers_[n].key == key) return n;
    }
  }
  slots_[slot] |= kHasNumbers;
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
  Entry self = findOrAdd(id, atxRest);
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
  if (!(slots_[self.slot] & kClaimed)) {
    // Taken as one of the run of suffixes of its base?
    Suffixed s = split(id);
    std::size_t base = s.number == 0 ? std::string_view::npos : find(s.base);
    if (base == std::string_view::npos || s.number >= numbersOf(base).nextClaimSuffix) {
      slots_[self.slot] |= kClaimed;
      if (s.number != 0) {
        Entry b = findOrAdd(s.base);
        slots_[b.slot] |= kClaimedWithSuffix;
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
    if (!(slots_[self.slot] & kClaimedWithSuffix)) break;
    std::size_t taken = find(id);
    if (taken == std::string_view::npos || !(slots_[taken] & kClaimed)) break;
  }
  budgeted(claims_).push_back(Claim{self.key, self.hash, suffix, numbers});
  return numbers;
}

bool HeadingIds::registered(std::string_view id, std::uint32_t& counter) {
  Suffixed s = split(id);
  std::size_t base = std::string_view::npos;
  if (s.number != 0) {
    base = find(s.base);
    if (base == std::string_view::npos) return false;
  }
  // An id of the form base-N has an entry only when its base says so.
  if (base == std::string_view::npos || (slots_[base] & kRegisteredWithSuffix)) {
    std::size_t self = find(id);
    if (self != std::string_view::npos && (slots_[self] & kRegistered)) {
      counter = numbersOf(self).counter;
      return true;
    }
  }
  if (base != std::string_view::npos && s.number < numbersOf(base).registeredRun) {
    counter = 0;
    return true;
  }
  return false;
}

void HeadingIds::setCounter(std::string_view id, std::uint32_t counter) {
  Entry e = findOrAdd(id);
  Suffixed s = split(id);
  if (s.number != 0) {
    Entry base = findOrAdd(s.base);
    slots_[base.slot] |= kRegisteredWithSuffix;
    refresh(e);
  }
  slots_[e.slot] |= kRegistered;
  if (counter != numbersOf(e.slot).counter) numbers(e.slot).counter = counter;
}

void HeadingIds::enroll(std::string_view id) {
  Suffixed s = split(id);
  if (s.number != 0) {
    Entry base = findOrAdd(s.base);
    if (s.number == numbersOf(base.slot).registeredRun) {
      ++numbers(base.slot).registeredRun;
      return;
    }
  }
  setCounter(id, 0);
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
    std::size_t self = slotOfKey(claim.key, claim.hash);
    if (claim.suffix == 0) {
      // The common case: an id of no suffixed form, which no other heading
      // has registered.
      if (!(slots_[self] & kRegistered) && claim.numbersOrPlain) {
        slots_[self] |= kRegistered;
        return id;
      }
    } else if (Numbers& base = numbers_[claim.numbersOrPlain].numbers;
               !(slots_[self] & kRegisteredWithSuffix) && base.registeredRun == claim.suffix) {
      // A repeated title's next suffix, the next of its base's run.
      ++base.registeredRun;
      return id;
    }
  }
  result_.assign(id);
  std::uint32_t counter = 0;
  while (registered(result_, counter)) {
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
  enroll(result_);
  return result_;
}

}  // namespace markdown
