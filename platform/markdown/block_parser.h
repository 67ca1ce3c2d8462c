// The block stage: splits the text into the document's block structure
// (quotes, lists, code, tables, headings, paragraphs...) and collects the
// link reference definitions. Inline content stays raw: the `text` of
// paragraphs, headings, table cells and captions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/markdown/heading_ids.h"
#include "platform/markdown/references.h"
#include "platform/markdown/tree.h"

namespace markdown {

// Deepest nesting of block constructs, and separately of inline ones.
inline constexpr int kMaxNesting = 64;

// Takes the blocks of a document once nothing later in the text can change
// them, in document order; what it is handed is dropped from the tree when
// the call returns, so that the tree holds a few blocks at a time.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // A top-level block, with all it holds that children() did not take.
  virtual void block(std::int32_t block) = 0;
  // The children so far of the last block on `path`, the open blocks from
  // a top-level one down, each the last child of the one before (so that a
  // document inside a block quote or a loose list does not stay whole in
  // the tree); later children and the ends come in later calls, the end of
  // the top-level block with block().
  virtual void children(std::span<const std::int32_t> path) = 0;
};

// Parses `text` into `tree`, whose source it must be, and hands its blocks
// to `sink`. Lines end in "\n", "\r\n" or a lone "\r", all alike. The
// reference definitions go into `references`, which has noted where they
// may stand (notePossibleDefinitions()), as they are read, before the
// blocks after them go out; a lookup in `references` meanwhile (a link by
// label in a block handed out) that finds nothing yet reads ahead as far as
// the label may be defined, with a second parser started at the last line
// before which every block had ended. Headings get their ids here, from
// `ids`: the explicit one, or the automatic one made unique among the
// automatic ids. Never fails; the work is linear in the size of `text`.
void parseBlocks(std::string_view text, Tree& tree, ReferenceMap& references, HeadingIds& ids, BlockSink& sink);

}  // namespace markdown
