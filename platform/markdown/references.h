// Link reference definitions: "[label]: destination "title"" lines at the
// start of a paragraph, collected for the whole document.
#pragma once

#include <cstddef>
#include <optional>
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
  explicit ReferenceMap(std::string_view source);
  ReferenceMap(const ReferenceMap&) = delete;
  ReferenceMap& operator=(const ReferenceMap&) = delete;

  // Records the definition `text` of `label`, read as `ref`; the first one
  // of a label wins.
  void add(std::string_view label, std::string_view text, Reference ref);
  // The definition of `label`, if any.
  std::optional<Reference> find(std::string_view label) const;
  bool empty() const { return labels_.size() == 0; }
  // Room for `count` definitions, so that the map never holds its records
  // twice while it grows; room that stays unused costs address space only,
  // and once all are added settle() gives it back to the rendering's
  // budget.
  void reserve(std::size_t count) { labels_.reserve(count); }
  void settle() { labels_.settle(); }

  // The texts of the definitions: held for as long as the map.
  TextStore& texts() { return texts_; }
  std::string_view view(Span s) const { return texts_.view(s); }

 private:
  // The labels, normalized. A definition whose text stands in the source
  // is kept as that text, to be read again when it is looked up, its label
  // normalized again when compared: a document may hold hundreds of
  // thousands, and a place costs less than a record. A definition whose
  // text is not in the source, has escapes to resolve or is long has its
  // label kept as it reads, and a record in records_.
  StringTable labels_;
  std::vector<Reference> records_;
  std::vector<std::int32_t> recordLabels_;  // the number of each record's label, ascending
  std::string_view source_;
  TextStore texts_;
  mutable std::string key_;  // a label being normalized
};

// Reads the definitions at the start of a paragraph's content (lines joined
// by "\n", leading white space removed), records them in `refs` and returns
// the number of bytes they take, whole lines only.
std::size_t parseReferenceDefinitions(std::string_view content, ReferenceMap& refs);

}  // namespace markdown
