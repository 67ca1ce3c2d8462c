// The inline stage: turns the raw content of paragraphs, headings, table
// cells and captions into text runs, emphasis, links, code spans, math and
// the other inline constructs.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/markdown/references.h"
#include "platform/markdown/tree.h"

namespace markdown {

// Parses the raw content of inline leaves (paragraphs, headings, table
// cells, captions) of one document, one leaf at a time.
class InlineParser {
 public:
  InlineParser(Tree& tree, const ReferenceMap& references);
  ~InlineParser();
  InlineParser(const InlineParser&) = delete;
  InlineParser& operator=(const InlineParser&) = delete;

  // Appends the inline nodes of `leaf`'s raw content as its children.
  // Linear in the size of the content.
  void parse(std::int32_t leaf);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace markdown
