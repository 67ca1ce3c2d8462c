// The block stage: splits the normalized text into the document's block
// structure (quotes, lists, code, tables, headings, paragraphs...) and
// collects the link reference definitions. Inline content stays raw: the
// `text` of paragraphs, headings, table cells and captions.
#pragma once

#include <string_view>

#include "platform/markdown/references.h"
#include "platform/markdown/tree.h"

namespace markdown {

// Deepest nesting of block constructs, and separately of inline ones.
inline constexpr int kMaxNesting = 64;

struct BlockDocument {
  explicit BlockDocument(std::string_view source) : tree(source) {}
  Tree tree;  // its spans point into the parsed text
  ReferenceMap references;
};

// Parses `text`, whose lines end in "\n" alone; `text` must outlive the
// result. Headings get their ids here:
// the explicit one, or the automatic one made unique among the automatic
// ids. Never fails; the work is linear in the size of `text`.
BlockDocument parseBlocks(std::string_view text);

}  // namespace markdown
