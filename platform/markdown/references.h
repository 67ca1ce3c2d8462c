// Link reference definitions: "[label]: destination "title"" lines at the
// start of a paragraph, collected for the whole document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  bool empty() const { return used_ == 0; }
  // Room for `count` definitions, so that the table of labels never holds
  // its entries twice while it grows; its pages that no entry touches cost
  // address space only.
  void reserve(std::size_t count);

  // The texts of the definitions: held for as long as the map.
  TextStore& texts() { return texts_; }
  std::string_view view(Span s) const { return texts_.view(s); }

 private:
  // The table of labels, normalized, in open addressing. A definition
  // whose text stands in the source is kept as the place of that text, to
  // be read again when it is looked up, its label normalized again when
  // compared: a document may hold hundreds of thousands, and a place costs
  // less than a record. A definition whose text is not in the source, has
  // escapes to resolve or is long has a record, with its label.
  struct Entry {
    std::uint32_t place;   // the offset of the text in the source, or kRecord | the record's number
    std::uint16_t length;  // of the text in the source
    std::uint16_t tag;     // bits of the label's hash; 0 when the entry is free
  };
  static constexpr std::uint32_t kRecord = 0x80000000u;
  struct Record {
    Reference ref;
    Span label;
  };
  struct Free {
    void operator()(Entry* p) const { std::free(p); }
  };

  // The label of `e`, normalized: a view that lasts until the next call.
  std::string_view labelOf(const Entry& e) const;
  // The entry of `key`, whose hash is `hash`, or the free one where it
  // would go.
  std::size_t entryOf(std::string_view key, std::uint32_t hash) const;
  // Makes the table `size` entries long, its entries placed again.
  void resize(std::size_t size);

  std::unique_ptr<Entry[], Free> entries_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  std::vector<Record> records_;
  std::string_view source_;
  TextStore texts_;
  mutable std::string key_;     // a label being normalized
  mutable std::string folded_;  // a label of the table, normalized again
};

// Reads the definitions at the start of a paragraph's content (lines joined
// by "\n", leading white space removed), records them in `refs` and returns
// the number of bytes they take, whole lines only.
std::size_t parseReferenceDefinitions(std::string_view content, ReferenceMap& refs);

}  // namespace markdown
