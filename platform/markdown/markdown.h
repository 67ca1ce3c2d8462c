// Markdown to HTML fragment rendering.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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

}  // namespace markdown
