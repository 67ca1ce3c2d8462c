#include "platform/markdown/heading_ids.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/markdown/memory_budget.h"
#include "platform/markdown/string_hash.h"
#include "platform/markdown/tree.h"
#include "platform/text/unicode.h"

namespace markdown {

namespace {

// Heading text is read in blocks of 48 bytes, a bit of a 64-bit word for
// each byte: the bit past a run that ends a block is still in the word. A
// block stands in a buffer 16 bytes longer, from which a copy of 16 bytes
// at any of its bytes reads.
constexpr std::size_t kBlock = 48;
using BlockBuffer = std::array<unsigned char, kBlock + 16>;
// What the bytes read for a block give: at most two bytes each (a
// separator's '-' and a letter, or a character past ASCII lower-cased),
// from the block and the rest of a character that starts in it; a '-' for
// a separator read before it; and the slack of a copy of 16 bytes.
constexpr std::size_t kBlockOutput = 2 * (kBlock + 3) + 1 + 15;

template <std::size_t kSize>
void copyBytes(void* to, const void* from) {
  std::memcpy(to, from, kSize);
}

// Copies the `n` (at most kBlock) bytes at `from` to the start of `block`
// in copies of a fixed size, which overlap, where a copy of a varying
// length would be a call or a loop.
void fillBlock(BlockBuffer& block, const char* from, std::size_t n) {
  unsigned char* to = block.data();
  if (n >= 16) {
    copyBytes<16>(to, from);
    if (n > 32) copyBytes<16>(to + 16, from + 16);
    copyBytes<16>(to + n - 16, from + n - 16);
  } else if (n >= 8) {
    copyBytes<8>(to, from);
    copyBytes<8>(to + n - 8, from + n - 8);
  } else if (n >= 4) {
    copyBytes<4>(to, from);
    copyBytes<4>(to + n - 4, from + n - 4);
  } else if (n > 0) {
    copyBytes<1>(to, from);
    copyBytes<1>(to + n / 2, from + n / 2);
    copyBytes<1>(to + n - 1, from + n - 1);
  }
}

struct BlockBits {
  std::uint64_t kept = 0;       // ASCII letters and digits
  std::uint64_t pastAscii = 0;  // bytes from 0x80 on
};

// The bits of the first `n` bytes of `block` (zeros after them). Each byte
// kept is lower-cased in place, b | 0x20 (which leaves digits as they
// are), and each other made '-': a run together with the separator before
// it is then the id's text.
BlockBits lowerBlock(BlockBuffer& block, std::size_t n) {
  BlockBits bits;
#if defined(__SSE2__)
  // Below 0x80, a byte b is a letter when (b | 0x20) - 'a' is below 26 and
  // a digit when b - '0' is below 10: signed comparisons once 0 is moved
  // to -128, which no byte from 0x80 on passes.
  auto lower = [&](std::size_t k) {
    auto* at = reinterpret_cast<__m128i*>(block.data() + k);
    const __m128i bytes = _mm_loadu_si128(at);
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i letters = _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                           _mm_set1_epi8(static_cast<char>(0x80 + 26)));
    const __m128i digits = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                          _mm_set1_epi8(static_cast<char>(0x80 + 10)));
    const __m128i kept = _mm_or_si128(letters, digits);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(kept, folded), _mm_andnot_si128(kept, _mm_set1_epi8('-'))));
    bits.kept |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(kept))} << k;
    bits.pastAscii |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))} << k;
  };
  lower(0);
  if (n > 16) lower(16);
  if (n > 32) lower(32);
#else
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char byte = block[k];
    const auto folded = static_cast<unsigned char>(byte | 0x20);
    block[k] = '-';
    if (byte >= 0x80) {
      bits.pastAscii |= std::uint64_t{1} << k;
    } else if ((folded >= 'a' && folded <= 'z') || (byte >= '0' && byte <= '9')) {
      bits.kept |= std::uint64_t{1} << k;
      block[k] = folded;
    }
  }
#endif
  return bits;
}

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

// The character at text[i], a byte from 0x80 on, lower-cased when it is a
// letter or a number, else 0; `i` moves past it. A character of two bytes
// (Latin, Greek, Cyrillic...) is looked up in `twoBytes`.
char32_t lowerCharacter(std::string_view text, std::size_t& i, const std::array<char32_t, 0x780>& twoBytes) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte >= 0xC2 && byte < 0xE0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
    const char32_t lowered = twoBytes[((byte & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu)) - 0x80];
    i += 2;
    return lowered;
  }
  std::size_t len = 0;
  const char32_t c = unicode::decodeUtf8(text.substr(i), len);
  i += len;
  // U+FFFD, the mark of an invalid byte, separates too.
  return unicode::isLetter(c) || unicode::isNumber(c) ? unicode::toLower(c) : 0;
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
  // A block at a time: its runs of ASCII letters and digits, each copied
  // lower-cased 16 bytes a step, and the characters past ASCII that start
  // in it, one by one; '-' before each run or character that a separator
  // precedes, unless nothing is written yet. No branch that turns at each
  // ASCII byte. What a block gives is appended at once.
  const std::size_t size = headingText.size();
  id.clear();
  bool joined = false;  // whether the character before the one read is kept
  for (std::size_t i = 0; i < size;) {
    const std::size_t n = std::min(kBlock, size - i);
    BlockBuffer block{};
    fillBlock(block, headingText.data() + i, n);
    const BlockBits bits = lowerBlock(block, n);
    std::array<char, kBlockOutput> out;
    std::size_t length = 0;
    std::uint64_t pastAscii = bits.pastAscii;
    std::size_t at = 0;  // in the block
    for (;;) {
      // The runs from `at` to the next byte past ASCII, and those of them
      // that a separator precedes, which take the byte before them ('-')
      // too. Words apart by one separator make one run of those bytes.
      const std::uint64_t kept = bits.kept & ~std::uint64_t{0} << at & ((pastAscii & -pastAscii) - 1);
      std::uint64_t dashed = kept & ~(kept << 1 | std::uint64_t{joined} << at);
      if (length == 0 && id.empty()) dashed &= dashed - 1;
      // A run at `at` takes its '-' here: the byte before it is outside the
      // block or part of a character past ASCII.
      out[length] = '-';
      length += dashed >> at & 1;
      for (std::uint64_t runs = kept | (dashed & ~(std::uint64_t{1} << at)) >> 1; runs != 0;) {
        const int start = __builtin_ctzll(runs);
        // The run's bits cleared and the bit past it set.
        const std::uint64_t after = runs + (runs & -runs);
        const auto run = static_cast<std::size_t>(__builtin_ctzll(after) - start);
        const unsigned char* from = block.data() + start;
        copyBytes<16>(&out[length], from);
        if (run > 16) copyBytes<16>(&out[length + 16], from + 16);
        if (run > 32) copyBytes<16>(&out[length + 32], from + 32);
        length += run;
        runs &= after;
      }
      const std::size_t stop = pastAscii == 0 ? n : static_cast<std::size_t>(__builtin_ctzll(pastAscii));
      if (stop != at) joined = (bits.kept >> (stop - 1) & 1) != 0;
      if (pastAscii == 0) {
        i += n;
        break;
      }
      const auto& twoBytes = twoByteCharacters();
      std::size_t next = i + stop;
      do {
        const char32_t lowered = lowerCharacter(headingText, next, twoBytes);
        if (lowered != 0) {
          if (!joined && (length != 0 || !id.empty())) out[length++] = '-';
          length = static_cast<std::size_t>(writeUtf8(&out[length], lowered) - out.data());
        }
        joined = lowered != 0;
      } while (next < i + n && static_cast<unsigned char>(headingText[next]) >= 0x80);
      at = next - i;
      if (at >= n) {
        i = next;
        break;
      }
      pastAscii &= ~std::uint64_t{0} << at;
    }
    id.append(out.data(), length);
  }
  if (id.empty()) id = "empty";
}

namespace {

// splitExplicitId for a text that ends in '}'. Kept out of line, so that
// the check before it is made inline where it is called here.
[[gnu::noinline]] std::string_view splitBracedId(std::string_view text, std::string_view& id) {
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

}  // namespace

std::string_view splitExplicitId(std::string_view text, std::string_view& id) {
  id = {};
  // Most texts end otherwise.
  if (text.empty() || text.back() != '}') return text;
  return splitBracedId(text, id);
}

std::string_view atxHeadingText(std::string_view rest, std::string_view& explicitId) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
  };
  std::string_view content = splitExplicitId(trim(rest), explicitId);
  // Only an id split off leaves white space to trim.
  if (!explicitId.empty()) content = trim(content);
  // A closing run of '#' goes when white space precedes it; most headings
  // end otherwise.
  if (!content.empty() && content.back() != '#') return content;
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
  // An explicit id holds no '}' and is followed by one.
  const std::size_t offset = offsetIn(source_, id);
  if (offset == kNotInSource || offset > kOffsetBits || source_.substr(offset + id.size(), 1) != "}") {
    return kCopied;
  }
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
  if (atxRest != kElsewhere) {
    where = Where{Place::kAtxRest, atxRest, 0};
  } else if (std::size_t at = offsetIn(source_, headingText); at != kNotInSource) {
    where = Where{Place::kSpan, at, headingText.size()};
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
