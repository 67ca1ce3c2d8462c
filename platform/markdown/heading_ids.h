// Ids of headings: the automatic id made from a heading's text, and the two
// passes that keep the ids of one document distinct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

// The automatic id of a heading whose source text is `headingText` (UTF-8;
// an invalid byte counts as a separator): its letters and numbers lower-cased,
// each run of other characters between them turned into one '-', runs at
// either end dropped. "empty" when no letter or number remains.
// "Skills & Tools" gives "skills-tools".
std::string automaticHeadingId(std::string_view headingText);
// The same, written over `id`.
void automaticHeadingId(std::string_view headingText, std::string& id);

// The text of an ATX heading whose line goes on with `rest` after its
// marks: without the white space around it, a "{#id}" at its end (which
// goes to `explicitId`, empty when there is none) and a closing run of '#'.
std::string_view atxHeadingText(std::string_view rest, std::string_view& explicitId);

// Splits a trailing "{#id}" off `text`. The id must be non-empty and free of
// white space and braces. Returns the text before the brace, untrimmed.
std::string_view splitExplicitId(std::string_view text, std::string_view& id);

// The ids of one document's headings, through both passes. Each pass sees
// the headings in document order; the second may lag behind the first.
//
// An id is kept as where it can be read again, not as a copy: the id made
// from a heading's text that stands in the source is made again from there
// when a lookup needs to compare it, and an explicit id is read where it
// stands; other ids (ids made for a collision, texts copied out of their
// lines) are copied. A slot of 6 bytes holds that place, bits of the id's
// hash and what both passes know of the id; the rare numbers beside
// (suffixes handed out, counters) stand in a map of their own. The slots
// are split into 256 parts by the hash's top bits, each grown on its own,
// by a quarter once it is large: the table never holds its slots twice
// while it grows, and a large one stays between seven tenths and seven
// eighths full.
//
// An id of the form "base-N" (N a decimal number without leading zeros)
// counts as taken for a pass when it lies in the run of suffixes that pass
// has handed out for its base, without an entry of its own: a title that
// repeats a hundred thousand times costs one entry, not a hundred thousand.
class HeadingIds {
 public:
  // No heading's text is then read from the source.
  HeadingIds() = default;
  // `source` is the text whose headings these are; it must outlive this.
  explicit HeadingIds(std::string_view source) : source_(source) {}

  // Where a heading's text stands: the offset in the source of the rest of
  // an ATX heading's line after its marks, or kElsewhere.
  static constexpr std::size_t kElsewhere = static_cast<std::size_t>(-1);

  // First pass, over the headings with automatic ids: writes over `id` the
  // automatic id of a heading whose text is `headingText` when no automatic
  // id has taken it yet, otherwise the first of id-1, id-2, ... not taken;
  // the id written is taken from then on. A `headingText` that is a view
  // of the source (a setext heading's) is read again from there.
  void claimAutomatic(std::string_view headingText, std::string& id, std::size_t atxRest = kElsewhere);

  // Second pass, over every heading that has an id: returns the id to write
  // for a heading whose id is `id`, `automatic` when it came from the first
  // pass (the automatic ones in the order they were claimed). While the
  // candidate is registered with counter c, it becomes candidate-(c+1) (the
  // candidate's counter then being c+1) or, when that is registered too,
  // candidate-1. The result is registered with counter 0. The view lasts
  // until the next call. An explicit `id` that is a view of its "{#id}" in
  // the source is read again from there.
  std::string_view unique(std::string_view id, bool automatic);

 private:
  // What both passes know of an id, in the low bits of its slot's meta; the
  // bits of its hash stand above them.
  static constexpr std::uint16_t kClaimed = 1;            // first pass: taken as it is
  static constexpr std::uint16_t kClaimedWithSuffix = 2;  // some id "this-N" was taken as it is
  static constexpr std::uint16_t kRegistered = 4;         // second pass: registered with an entry
  static constexpr std::uint16_t kRegisteredWithSuffix = 8;  // some id "this-N" has an entry
  static constexpr std::uint16_t kHasNumbers = 16;        // numbers_ holds its numbers
  // Where an id can be read again, in the top two bits of its key: the
  // rest of an ATX heading's line, an explicit id ending at its '}', a
  // setext heading's text (its place in spans_) or a copy (in copies_).
  // A key is never 0: that marks a free slot.
  enum class Place : std::uint32_t { kAtxRest, kBraced, kSpan, kCopy };
  // Where an id to add stands: the kind of place and its offset (for
  // kCopy, none yet).
  struct Where {
    Place place;
    std::size_t offset;
    std::size_t length;  // kSpan: of the text
  };
  static constexpr Where kCopied{Place::kCopy, 0, 0};
  // The numbers of an id that differ from the first ones.
  struct Numbers {
    std::uint32_t nextClaimSuffix = 1;  // first pass: the next suffix to try for it as a base
    std::uint32_t counter = 0;          // second pass
    std::uint32_t registeredRun = 1;    // second pass: "this-1" to "this-(run-1)" registered
  };
  // A slot: its part in the high half, its index in the part in the low.
  using SlotRef = std::size_t;
  static constexpr SlotRef kNoSlot = static_cast<SlotRef>(-1);
  // An id found or added: its slot (valid until its part grows), the key of
  // its place, which stays, and its hash.
  struct Entry {
    SlotRef slot;
    std::uint32_t key;
    std::uint32_t hash;
  };
  // An id "base-N" split at its last '-'; number 0 when it has no such form.
  struct Suffixed {
    std::string_view base;
    std::uint32_t number = 0;
  };
  static Suffixed split(std::string_view id);

  // A slot: its meta (0 when free) and the key of its id's place, in
  // halves, so that a slot takes 6 bytes.
  struct Slot {
    std::uint16_t meta;
    std::uint16_t keyLow;
    std::uint16_t keyHigh;
    std::uint32_t key() const { return std::uint32_t{keyHigh} << 16 | keyLow; }
  };
  // One part of the table.
  struct Part {
    std::unique_ptr<Slot[]> slots;
    std::uint32_t size = 0;
    std::uint32_t used = 0;
  };
  static constexpr int kPartBits = 8;

  Slot& slotAt(SlotRef slot) const { return parts_[slot >> 32].slots[slot & 0xFFFFFFFFu]; }
  std::uint16_t& meta(SlotRef slot) { return slotAt(slot).meta; }
  std::uint32_t keyAt(SlotRef slot) const { return slotAt(slot).key(); }

  // The id that the key's place holds, made again if need be; valid until
  // the next call.
  std::string_view keyOf(std::uint32_t key);
  static std::uint32_t hashOf(std::string_view id);
  // Where `id` stands when it is a view of an explicit id in the source.
  Where placeOfExplicit(std::string_view id) const;
  // The slot of `id`, or kNoSlot.
  SlotRef find(std::string_view id, std::uint32_t hash);
  SlotRef find(std::string_view id) { return find(id, hashOf(id)); }
  // The slot of the id whose key is `key`.
  SlotRef slotOfKey(std::uint32_t key, std::uint32_t hash) const;
  // The entry of `id`, added (at `where`) when new.
  Entry findOrAdd(std::string_view id, Where where = kCopied);
  void grow(Part& part);
  // `e` again, after its part may have grown.
  void refresh(Entry& e) const { e.slot = slotOfKey(e.key, e.hash); }
  // The number in numbers_ of the numbers of the id in `slot`, made its
  // own when they are to change.
  std::uint32_t numbersIndex(SlotRef slot);
  Numbers& numbers(SlotRef slot) { return numbers_[numbersIndex(slot)].numbers; }
  Numbers numbersOf(SlotRef slot);

  // Whether `id` is registered, and its counter when it is.
  bool registered(std::string_view id, std::uint32_t& counter);
  void setCounter(std::string_view id, std::uint32_t counter, Where where = kCopied);
  // Registers `id` with counter 0.
  void enroll(std::string_view id, Where where = kCopied);

  // Claims `id`, whose entry is `self`, writing a suffix onto it in place
  // when one is needed; `numbers` is the number of the entry's numbers
  // when known, else kUnknown. Returns that number when it gave a suffix.
  static constexpr std::uint32_t kUnknown = static_cast<std::uint32_t>(-1);
  std::uint32_t claimAt(Entry self, std::string& id, std::uint32_t numbers);

  std::string_view source_;
  std::array<Part, std::size_t{1} << kPartBits> parts_;
  // The numbers that differ from the first ones, by the key of their id:
  // an open table of indices (plus one) into numbers_.
  std::vector<std::uint32_t> numberSlots_;
  struct KeyedNumbers {
    std::uint32_t key;
    Numbers numbers;
  };
  std::vector<KeyedNumbers> numbers_;
  // Setext headings' texts in the source: offset and length.
  struct SourceSpan {
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::vector<SourceSpan> spans_;
  std::string copies_;  // the copied ids, each after its length
  std::string made_;    // an id made again from the source

  // The automatic ids claimed and not yet passed by the second pass, each as
  // the key of its entry (or its base's) and its suffix (0 for none).
  struct Claim {
    std::uint32_t key;
    std::uint32_t hash;
    std::uint32_t suffix;
    // With a suffix, the number of its base's numbers in numbers_; without,
    // whether the id has no suffixed form of its own.
    std::uint32_t numbersOrPlain;
  };
  // A queue: the claims from claimsFront_ on are pending.
  std::vector<Claim> claims_;
  std::size_t claimsFront_ = 0;

  // Short heading texts met lately, each with its automatic id and the key
  // of that id's entry, by hash: titles repeat (Experience, Skills), and one
  // look here costs less than making the id and finding it again.
  struct RecentText {
    std::uint8_t length = 0;  // 0 when free
    std::uint8_t idLength = 0;
    char text[27];
    char id[27];
    std::uint32_t key = 0;
    std::uint32_t hash = 0;
    std::uint32_t numbers = kUnknown;  // of the id's entry, once it has them
  };
  static constexpr std::size_t kRecentTexts = 256;
  std::vector<RecentText> recent_ = std::vector<RecentText>(kRecentTexts);

  std::string result_;
  std::string candidate_;
};

}  // namespace markdown
