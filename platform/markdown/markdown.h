// Markdown to HTML fragment rendering.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace markdown {

// Renders `input` (any bytes) as an HTML fragment. Never fails; the same
// input always gives the same output.
std::string toHtml(std::string_view input);

// Renders `input` as toHtml does, handing the HTML to `write` in pieces of
// some tens of kilobytes as it is made instead of holding all of it: for
// output that streams. The pieces in order are toHtml's result. Besides
// `input`, the renderer holds a batch of blocks at a time (a top-level list
// whose items are all tight so far stays whole until it ends), the
// reference definitions and the heading ids.
void streamHtml(std::string_view input, const std::function<void(std::string_view)>& write);

// Whether `input` renders with at most `limit` bytes of the renderer's own
// memory beside the input and the HTML it hands out (its tree, inline
// pieces, reference definitions, heading ids and copies of text): renders
// it to nowhere, stopping as soon as it would need more. The error says
// where: "the block at line <n> (<size> MiB) holds more open inline syntax
// than fits", or "by line <n> its blocks, headings and link definitions
// take more than fits".
Status checkRenderable(std::string_view input, std::size_t limit);

}  // namespace markdown
