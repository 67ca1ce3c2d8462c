// Ids of headings: the automatic id made from a heading's text, and the two
// passes that keep the ids of one document distinct.
#pragma once

#include <cstddef>
#include <cstdint>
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
// from an ATX heading's text is made again from the source when a lookup
// needs to compare it; other ids (setext headings, explicit ids, ids made
// for a collision) are copied. A table slot of 8 bytes holds that place,
// part of the id's hash and what both passes know of the id; the rare
// numbers beside (suffixes handed out, counters) stand in a map of their
// own.
//
// An id of the form "base-N" (N a decimal number without leading zeros)
// counts as taken for a pass when it lies in the run of suffixes that pass
// has handed out for its base, without an entry of its own: a title that
// repeats a hundred thousand times costs one entry, not a hundred thousand.
class HeadingIds {
 public:
  // No ATX heading's text is then read from the source.
  HeadingIds() = default;
  // `source` is the text whose headings these are; it must outlive this.
  explicit HeadingIds(std::string_view source) : source_(source) {}

  // Where a heading's text stands: the offset in the source of the rest of
  // an ATX heading's line after its marks, or kElsewhere.
  static constexpr std::size_t kElsewhere = static_cast<std::size_t>(-1);

  // First pass, over the headings with automatic ids: writes over `id` the
  // automatic id of a heading whose text is `headingText` when no automatic
  // id has taken it yet, otherwise the first of id-1, id-2, ... not taken;
  // the id written is taken from then on.
  void claimAutomatic(std::string_view headingText, std::string& id, std::size_t atxRest = kElsewhere);

  // Second pass, over every heading that has an id: returns the id to write
  // for a heading whose id is `id`, `automatic` when it came from the first
  // pass (the automatic ones in the order they were claimed). While the
  // candidate is registered with counter c, it becomes candidate-(c+1) (the
  // candidate's counter then being c+1) or, when that is registered too,
  // candidate-1. The result is registered with counter 0. The view lasts
  // until the next call.
  std::string_view unique(std::string_view id, bool automatic);

 private:
  // A slot: the place of its id (kind and offset), the high bits of its
  // hash, and its flags; 0 when free.
  using Slot = std::uint64_t;
  enum class Place : std::uint8_t { kFree, kAtxRest, kCopy };
  // What both passes know of an id, beside its place.
  static constexpr Slot kClaimed = 1;            // first pass: taken as it is
  static constexpr Slot kClaimedWithSuffix = 2;  // some id "this-N" was taken as it is
  static constexpr Slot kRegistered = 4;         // second pass: registered with an entry
  static constexpr Slot kRegisteredWithSuffix = 8;  // some id "this-N" has an entry
  static constexpr Slot kHasNumbers = 16;        // numbers_ holds its numbers
  // The numbers of an id that differ from the first ones.
  struct Numbers {
    std::uint32_t nextClaimSuffix = 1;  // first pass: the next suffix to try for it as a base
    std::uint32_t counter = 0;          // second pass
    std::uint32_t registeredRun = 1;    // second pass: "this-1" to "this-(run-1)" registered
  };
  // An id found or added: its slot's index (valid until the table grows),
  // the key of its place, which stays, and its hash.
  struct Entry {
    std::size_t slot;
    std::uint32_t key;
    std::uint32_t hash;
  };
  // An id "base-N" split at its last '-'; number 0 when it has no such form.
  struct Suffixed {
    std::string_view base;
    std::uint32_t number = 0;
  };
  static Suffixed split(std::string_view id);

  // The id that the slot's place holds, made again if need be; valid until
  // the next call.
  std::string_view keyOf(Slot slot);
  static std::uint32_t hashOf(std::string_view id);
  // The slot of `id`, or npos.
  std::size_t find(std::string_view id, std::uint32_t hash);
  std::size_t find(std::string_view id) { return find(id, hashOf(id)); }
  // The slot of the id whose key is `key`.
  std::size_t slotOfKey(std::uint32_t key, std::uint32_t hash) const;
  // The entry of `id`, added (a copy, or the ATX rest at `atxRest`) when new.
  Entry findOrAdd(std::string_view id, std::size_t atxRest = kElsewhere);
  void grow();
  // `e` again, after the table may have grown.
  void refresh(Entry& e) const { e.slot = slotOfKey(e.key, e.hash); }
  // The number in numbers_ of the numbers of the id in `slot`, made its
  // own when they are to change.
  std::uint32_t numbersIndex(std::size_t slot);
  Numbers& numbers(std::size_t slot) { return numbers_[numbersIndex(slot)].numbers; }
  Numbers numbersOf(std::size_t slot) const;

  // Whether `id` is registered, and its counter when it is.
  bool registered(std::string_view id, std::uint32_t& counter);
  void setCounter(std::string_view id, std::uint32_t counter);
  // Registers `id` with counter 0.
  void enroll(std::string_view id);

  // Claims `id`, whose entry is `self`, writing a suffix onto it in place
  // when one is needed; `numbers` is the number of the entry's numbers
  // when known, else kUnknown. Returns that number when it gave a suffix.
  static constexpr std::uint32_t kUnknown = static_cast<std::uint32_t>(-1);
  std::uint32_t claimAt(Entry self, std::string& id, std::uint32_t numbers);

  std::string_view source_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  // The numbers that differ from the first ones, by the key of their id:
  // an open table of indices (plus one) into numbers_.
  std::vector<std::uint32_t> numberSlots_;
  struct KeyedNumbers {
    std::uint32_t key;
    Numbers numbers;
  };
  std::vector<KeyedNumbers> numbers_;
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
