// Link reference definitions: "[label]: destination "title"" lines at the
// start of a paragraph, collected for the whole document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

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

  // Records a definition; the first one of a label wins.
  void add(std::string_view label, Reference ref);
  // The definition of `label`, or nullptr.
  const Reference* find(std::string_view label) const;
  bool empty() const { return map_.empty(); }

  // The texts of the definitions: held for as long as the map.
  TextStore& texts() { return texts_; }
  std::string_view view(Span s) const { return texts_.view(s); }

 private:
  std::unordered_map<std::string, Reference> map_;
  TextStore texts_;
};

// Reads the definitions at the start of a paragraph's content (lines joined
// by "\n", leading white space removed), records them in `refs` and returns
// the number of bytes they take, whole lines only.
std::size_t parseReferenceDefinitions(std::string_view content, ReferenceMap& refs);

}  // namespace markdown
