// Ids of headings: the automatic id made from a heading's text, and the two
// passes that keep the ids of one document distinct.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace markdown {

// The automatic id of a heading whose source text is `headingText` (UTF-8;
// an invalid byte counts as a separator): its letters and numbers lower-cased,
// each run of other characters between them turned into one '-', runs at
// either end dropped. "empty" when no letter or number remains.
// "Skills & Tools" gives "skills-tools".
std::string automaticHeadingId(std::string_view headingText);

// The ids handed out to the headings with automatic ids, in document order.
class AutomaticIds {
 public:
  // Returns `id` when it is still free, otherwise the first free one of
  // id-1, id-2, ...; the returned id is taken from then on.
  std::string claim(const std::string& id);

 private:
  std::unordered_set<std::string> taken_;
  // For an id that was found taken: the suffix to try first next time. Ids
  // are never released, so every smaller suffix is still taken.
  std::unordered_map<std::string, unsigned> nextSuffix_;
};

// The ids written out, for every heading that has one (explicit or
// automatic), in document order. Each id maps to a counter of the suffixes
// given out for it.
class HeadingIdRegistry {
 public:
  // Returns the id to write for a heading whose id is `id`: while the
  // candidate is registered with counter c, it becomes candidate-(c+1) (the
  // candidate's counter then being c+1) or, when that is registered too,
  // candidate-1. The result is registered with counter 0.
  std::string unique(const std::string& id);

 private:
  std::unordered_map<std::string, unsigned> counters_;
};

}  // namespace markdown
