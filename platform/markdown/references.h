// Link reference definitions: "[label]: destination "title"" lines at the
// start of a paragraph, collected as the document is read.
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

// Reads definitions on, into a map, for a lookup that may find its
// definition further down the text.
class ReadAhead {
 public:
  virtual ~ReadAhead() = default;
  // Reads on until every definition that starts before `position` in the
  // source is in the map.
  virtual void readTo(std::size_t position) = 0;
};

// The definitions of one text, read as the text is read, and beside them
// the places further down where a definition may stand: a label looked up
// that is not defined yet but may be defined further on has the text read
// ahead as far as that place, no further.
class ReferenceMap {
 public:
  // A map whose texts may point into `source`, which must outlive it.
  explicit ReferenceMap(std::string_view source);
  ReferenceMap(const ReferenceMap&) = delete;
  ReferenceMap& operator=(const ReferenceMap&) = delete;

  // Notes every place in the source where a definition may stand, a "]:"
  // after a label on one line, and makes room for as many definitions. A
  // label that spans lines is not noted: a lookup that finds nothing then
  // reads ahead to the end.
  void notePossibleDefinitions();
  // What lookups read ahead with; none: they find what the map holds.
  void setReadAhead(ReadAhead* readAhead) { readAhead_ = readAhead; }

  // Records the definition `text` of `label`, read as `ref`; the first one
  // of a label wins.
  void add(std::string_view label, std::string_view text, Reference ref);
  // The definition of `label`, if any: read ahead first when one may stand
  // further down than the text has been read.
  std::optional<Reference> find(std::string_view label);
  // Whether no label can have a definition.
  bool empty() const { return used_ == 0 && !unnoted_; }
  // The most definitions the source may hold: a "]:" each.
  std::size_t mostDefinitions() const { return mostDefinitions_; }

  // The texts of the definitions: held for as long as the map.
  TextStore& texts() { return texts_; }
  std::string_view view(Span s) const { return texts_.view(s); }

 private:
  // The table of labels, normalized, in open addressing. A definition
  // whose text stands in the source is kept as the place of that text, to
  // be read again when it is looked up, its label normalized again when
  // compared: a document may hold hundreds of thousands, and a place costs
  // less than a record. A definition whose text is not in the source, has
  // escapes to resolve or is long has a record, with its label. A label
  // with no definition read yet may have the place of its last possible
  // one, its label's brackets.
  struct Entry {
    std::uint32_t place;   // the offset of the text in the source, or kRecord | the record's number,
                           // or kPossible | the offset of the label
    std::uint16_t length;  // of the text (or label) in the source
    std::uint16_t tag;     // bits of the label's hash; 0 when the entry is free
  };
  static constexpr std::uint32_t kRecord = 0x80000000u;
  static constexpr std::uint32_t kPossible = 0x40000000u;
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
  // would go. `noted` is the place of the key's label in the source, when
  // known: an entry noted there is the key's without comparing.
  std::size_t entryOf(std::string_view key, std::uint32_t hash, std::uint32_t noted = 0) const;
  // The entry of `key` as entryOf() finds it, the table grown first when
  // a new entry would fill it past its limit.
  std::size_t slotFor(std::string_view key, std::uint32_t hash, std::uint32_t noted);
  // Makes the table `size` entries long, its entries placed again.
  void resize(std::size_t size);
  // Makes room for `count` definitions, so that the table of labels never
  // holds its entries twice while it grows; its pages that no entry
  // touches cost address space only.
  void reserve(std::size_t count);
  // Notes `label`, in brackets at `open`, as possibly defined there.
  void notePossible(std::string_view label, std::size_t open);

  std::unique_ptr<Entry[], Free> entries_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  std::size_t resizes_ = 0;  // how often the entries have moved
  std::size_t mostDefinitions_ = 0;
  std::vector<Record> records_;
  std::string_view source_;
  TextStore texts_;
  ReadAhead* readAhead_ = nullptr;
  // Some place where a definition may stand is not noted: its label spans
  // lines, or it stands too far into the source.
  bool unnoted_ = false;
  mutable std::string key_;     // a label being normalized
  mutable std::string folded_;  // a label of the table, normalized again
  std::string wanted_;          // the label being looked up
};

// Reads the definitions at the start of a paragraph's content (lines joined
// by "\n", leading white space removed), records them in `refs` and returns
// the number of bytes they take, whole lines only.
std::size_t parseReferenceDefinitions(std::string_view content, ReferenceMap& refs);

}  // namespace markdown
