// Link reference definitions: "[label]: destination "title"" lines at the
// start of a paragraph, collected for the whole document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/markdown/string_table.h"
#include "platform/markdown/tree.h"

namespace markdown {

// A definition's destination and title, with escapes resolved, as spans of
// the map's texts.
struct Reference {
  Span destination;
  Span title;
  bool hasTitle = false;
};

class ReferenceMap {
 public:
  // A map whose texts may point into `source`, which must outlive it.
  explicit ReferenceMap(std::string_view source) : texts_(source) {}
  ReferenceMap(const ReferenceMap&) = delete;
  ReferenceMap& operator=(const ReferenceMap&) = delete;

  // Records a definition; the first one of a label wins.
  void add(std::string_view label, Reference ref);
  // The definition of `label`, or nullptr.
  const Reference* find(std::string_view label) const;
  bool empty() const { return references_.empty(); }
  // Room for `count` definitions, so that the map never holds its records
  // twice while it grows; room that stays unused costs address space only.
  void reserve(std::size_t count) {
    labels_.reserve(count);
    references_.reserve(count);
  }

  // The texts of the definitions: held for as long as the map.
  TextStore& texts() { return texts_; }
  std::string_view view(Span s) const { return texts_.view(s); }

 private:
  StringTable labels_;  // normalized
  std::vector<Reference> references_;  // at the numbers of their labels
  TextStore texts_;
  mutable std::string key_;  // a label being normalized
};

// Reads the definitions at the start of a paragraph's content (lines joined
// by "\n", leading white space removed), records them in `refs` and returns
// the number of bytes they take, whole lines only.
std::size_t parseReferenceDefinitions(std::string_view content, ReferenceMap& refs);

}  // namespace markdown
