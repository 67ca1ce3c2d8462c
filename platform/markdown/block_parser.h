// The block stage: splits the normalized text into the document's block
// structure (quotes, lists, code, tables, headings, paragraphs...) and
// collects the link reference definitions. Inline content stays raw.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/markdown/references.h"
#include "platform/markdown/tree.h"

namespace markdown {

// Deepest nesting of block constructs, and separately of inline ones.
inline constexpr int kMaxNesting = 64;

struct BlockDocument {
  Tree tree;
  ReferenceMap references;
  // Blocks whose `text` holds raw inline content still to be parsed:
  // paragraphs, headings, table cells and captions.
  std::vector<std::int32_t> inlineLeaves;
};

// Parses `text`, whose lines end in "\n" alone. Headings get their ids here:
// the explicit one, or the automatic one made unique among the automatic
// ids. Never fails; the work is linear in the size of `text`.
BlockDocument parseBlocks(std::string_view text);

}  // namespace markdown
