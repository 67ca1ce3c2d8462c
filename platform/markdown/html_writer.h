// The HTML writer: turns the document tree into an HTML fragment, passing
// every text run through the smart-punctuation filter.
#pragma once

#include <string>

#include "platform/markdown/tree.h"

namespace markdown {

// Writes `tree` as HTML. `sizeHint` (the input's size) sizes the output
// buffer ahead. Inline constructs nested deeper than the limit are dropped.
std::string writeHtml(const Tree& tree, std::size_t sizeHint);

}  // namespace markdown
