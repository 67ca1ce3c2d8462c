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

// The link reference definitions of a text, read by a first pass over its
// blocks, so that the second pass, which hands each block out as soon as it
// is complete, resolves references to definitions further down. The first
// pass also notes how many bytes of definitions start each paragraph, so
// that the second skips them without reading them again.
struct Definitions {
  // `text` is the text the passes read; it must outlive this.
  explicit Definitions(std::string_view text) : references(text) {}

  ReferenceMap references;
  // The paragraphs that start with definitions: the paragraph's number
  // among those the parser looked at, and the bytes the definitions take.
  struct Run {
    std::uint32_t paragraph;
    std::uint32_t length;
  };
  std::vector<Run> runs;
};

// The most reference definitions `text` may hold (a definition's label is
// followed by a colon right after its bracket); when none, the first pass
// has nothing to find.
std::size_t mostDefinitions(std::string_view text);

// The first pass: reads the definitions of `text` into `definitions`.
void collectDefinitions(std::string_view text, Definitions& definitions);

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

// The second pass: parses `text` into `tree`, whose source it must be, and
// hands its blocks to `sink`. `definitions` come from the first pass over
// the same text (empty when no definition can be in it). Lines end in "\n",
// "\r\n" or a lone "\r", all alike. Headings get their ids here, from
// `ids`: the explicit one, or the automatic one made unique among the
// automatic ids. Never fails; the work is linear in the size of `text`.
void parseBlocks(std::string_view text, Tree& tree, const Definitions& definitions, HeadingIds& ids,
                 BlockSink& sink);

}  // namespace markdown
