// The HTML writer: turns the document tree into an HTML fragment, passing
// every text run through the smart-punctuation filter.
#pragma once

#include <string>

#include "platform/markdown/inline_parser.h"
#include "platform/markdown/tree.h"

namespace markdown {

// Writes `tree` as HTML. The inline content of each paragraph, heading,
// cell and caption is parsed by `inlines` just before it is written and
// dropped from the tree right after, so that the tree never holds more than
// one block's inline nodes. `sizeHint` (the input's size) sizes the output
// buffer ahead. Inline constructs nested deeper than the limit are dropped.
std::string writeHtml(Tree& tree, InlineParser& inlines, std::size_t sizeHint);

}  // namespace markdown
