// Markdown to HTML fragment rendering.
#pragma once

#include <string>
#include <string_view>

namespace markdown {

// Renders `input` (any bytes) as an HTML fragment. Never fails; the same
// input always gives the same output.
std::string toHtml(std::string_view input);

}  // namespace markdown
