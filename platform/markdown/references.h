// Link reference definitions: "[label]: destination "title"" lines at the
// start of a paragraph, collected for the whole document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/markdown/tree.h"

namespace markdown {

// A definition's destination and title, with escapes resolved, held in the
// tree's arena.
struct Reference {
  Span destination;
  Span title;
  bool hasTitle = false;
};

class ReferenceMap {
 public:
  // Records a definition; the first one of a label wins.
  void add(std::string_view label, Reference ref);
  // The definition of `label`, or nullptr.
  const Reference* find(std::string_view label) const;
  bool empty() const { return map_.empty(); }

 private:
  std::unordered_map<std::string, Reference> map_;
};

// Reads the definitions at the start of a paragraph's content (lines joined
// by "\n", leading white space removed), records them in `refs` (their texts
// in `tree`'s arena) and returns the number of bytes they take, whole lines
// only.
std::size_t parseReferenceDefinitions(std::string_view content, ReferenceMap& refs, Tree& tree);

}  // namespace markdown
