// The HTML writer: turns the document tree into an HTML fragment, passing
// every text run through the smart-punctuation filter.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/markdown/inline_parser.h"
#include "platform/markdown/tree.h"

namespace markdown {

// Takes a piece of the HTML as it is written.
using HtmlDrain = std::function<void(std::string_view)>;

// Writes `tree` as HTML, appending to `out`. The inline content of each
// paragraph, heading, cell and caption is parsed by `inlines` just before it
// is written and dropped from the tree right after, so that the tree never
// holds more than one block's inline nodes. Inline constructs nested deeper
// than the limit are dropped.
//
// With a `drain`, `out` does not grow with the document: whenever it holds
// kDrainSize bytes or more after a construct, and at the end, its bytes are
// handed to `drain` and removed. The pieces in order are the whole HTML.
inline constexpr std::size_t kDrainSize = 1 << 16;
void writeHtml(Tree& tree, InlineParser& inlines, std::string& out,
               const HtmlDrain* drain = nullptr);

}  // namespace markdown
