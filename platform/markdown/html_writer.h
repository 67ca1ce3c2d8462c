// The HTML writer: turns the document tree into an HTML fragment, passing
// every text run through the smart-punctuation filter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/markdown/heading_ids.h"
#include "platform/markdown/inline_parser.h"
#include "platform/markdown/tree.h"

namespace markdown {

// Takes a piece of the HTML as it is written.
using HtmlDrain = std::function<void(std::string_view)>;

// Writes a document as HTML, one top-level block at a time, appending to
// `out`, which holds just the HTML once the writer is destroyed (until
// then its end may be spare room). The inline content of each paragraph, heading, cell and caption is
// parsed by `inlines` just before it is written and dropped from the tree
// right after, so that the tree never holds more than one block's inline
// nodes. Inline constructs nested deeper than the limit are dropped. The
// ids of headings pass through `ids`'s second pass.
//
// With a `drain`, `out` does not grow with the document: whenever it holds
// kDrainSize bytes or more after a construct, and at the end, its bytes are
// handed to `drain` and removed. The pieces in order are the whole HTML.
inline constexpr std::size_t kDrainSize = 1 << 16;
class HtmlWriter {
 public:
  HtmlWriter(Tree& tree, InlineParser& inlines, HeadingIds& ids, std::string& out,
             const HtmlDrain* drain = nullptr);
  ~HtmlWriter();
  HtmlWriter(const HtmlWriter&) = delete;
  HtmlWriter& operator=(const HtmlWriter&) = delete;

  // Writes `block`, a child of the document node, and all it holds (but the
  // children writeChildren() wrote). The top-level blocks come in document
  // order; those before `block` may have left the tree.
  void write(std::int32_t block);
  // Writes the opening of each block on `path` the first time (a top-level
  // block first, each one after it the last child of the one before), and
  // the children of the last. Later children of these blocks and their
  // ends come with the next calls, the end of the top-level one with
  // write(); the children written before may have left the tree.
  void writeChildren(std::span<const std::int32_t> path);
  // Hands what is left in `out` to the drain, when there is one.
  void finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace markdown
