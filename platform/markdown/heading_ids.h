// Ids of headings: the automatic id made from a heading's text, and the two
// passes that keep the ids of one document distinct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/markdown/string_table.h"

namespace markdown {

// The automatic id of a heading whose source text is `headingText` (UTF-8;
// an invalid byte counts as a separator): its letters and numbers lower-cased,
// each run of other characters between them turned into one '-', runs at
// either end dropped. "empty" when no letter or number remains.
// "Skills & Tools" gives "skills-tools".
std::string automaticHeadingId(std::string_view headingText);
// The same, written over `id`.
void automaticHeadingId(std::string_view headingText, std::string& id);

// The ids of one document's headings, through both passes. Each pass sees
// the headings in document order; the second may lag behind the first.
//
// An id of the form "base-N" (N a decimal number without leading zeros)
// counts as taken for a pass when it lies in the run of suffixes that pass
// has handed out for its base, without an entry of its own: a title that
// repeats a hundred thousand times costs one entry, not a hundred thousand.
class HeadingIds {
 public:
  // First pass, over the headings with automatic ids: writes over `id` the
  // automatic id of a heading whose text is `headingText` when no automatic
  // id has taken it yet, otherwise the first of id-1, id-2, ... not taken;
  // the id written is taken from then on.
  void claimAutomatic(std::string_view headingText, std::string& id);

  // Second pass, over every heading that has an id: returns the id to write
  // for a heading whose id is `id`, `automatic` when it came from the first pass.
  // While the candidate is registered with counter c, it becomes
  // candidate-(c+1) (the candidate's counter then being c+1) or, when that
  // is registered too, candidate-1. The result is registered with counter
  // 0. The view lasts until the next call.
  //
  // Until the first explicit id, the automatic ids pass unchanged, being
  // distinct, and are registered only then, from a log of the first pass.
  std::string_view unique(std::string_view id, bool automatic);

 private:
  // What both passes know of one id, at its number in ids_.
  struct Entry {
    // First pass: the next suffix to try for it as a base; taken as it is;
    // whether some id "this-N" was taken as it is.
    std::uint32_t nextClaimSuffix = 1;
    bool claimed = false;
    bool claimedWithSuffix = false;
    // Second pass: registered with its own entry, and its counter; the ids
    // "this-1" to "this-(run-1)" registered with counter 0 and no entry;
    // whether some id "this-N" has an entry.
    bool registered = false;
    bool registeredWithSuffix = false;
    std::uint32_t counter = 0;
    std::uint32_t registeredRun = 1;
  };
  // An id "base-N" split at its last '-'; number 0 when it has no such form.
  struct Suffixed {
    std::string_view base;
    std::uint32_t number = 0;
  };
  static Suffixed split(std::string_view id);

  std::size_t indexOf(const Entry& e) const { return static_cast<std::size_t>(&e - entries_.data()); }
  // The entry of `id`, or nullptr.
  Entry* find(std::string_view id);
  Entry& findOrAdd(std::string_view id);

  // Whether `id` is registered, and its counter when it is. For an id of
  // the form base-N, the entry of the base (or nullptr) goes to `base`.
  bool registered(std::string_view id, std::uint32_t& counter, Entry** base);
  void setCounter(std::string_view id, std::uint32_t counter);
  // Registers `id` with counter 0; `base` is its base's entry, when known.
  void enroll(std::string_view id, Entry* base);

  // Claims `id`, whose entry is entries_[self], writing a suffix onto it in
  // place when one is needed.
  void claimAt(std::size_t self, std::string& id);

  // Registers the automatic ids passed so far, from claimLog_.
  void registerAutomatic();

  // The ids claimed, in order, while the second pass has met no explicit
  // id: the entry of the id or its base, and the suffix or 0.
  std::vector<std::uint64_t> claimLog_;
  bool registryBuilt_ = false;
  std::size_t automaticPassed_ = 0;

  // Short heading texts met lately, each with the entry of its automatic
  // id, by hash: titles repeat (Experience, Skills), and one look here
  // costs less than making the id and finding it in ids_ again.
  struct RecentText {
    std::uint8_t length = 0;  // 0 when free
    char text[27];
    std::uint32_t entry = 0;
  };
  static constexpr std::size_t kRecentTexts = 256;
  std::vector<RecentText> recent_ = std::vector<RecentText>(kRecentTexts);

  StringTable ids_;
  std::vector<Entry> entries_;
  std::string result_;
  std::string candidate_;
};

}  // namespace markdown
