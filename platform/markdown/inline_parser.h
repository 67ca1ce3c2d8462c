// The inline stage: turns the raw content of paragraphs, headings, table
// cells and captions into text runs, emphasis, links, code spans, math and
// the other inline constructs.
#pragma once

#include "platform/markdown/block_parser.h"

namespace markdown {

// Parses the raw content of every inline leaf of `doc`, appending the inline
// nodes as the leaf's children. Linear in the size of the content.
void parseInlines(BlockDocument& doc);

}  // namespace markdown
