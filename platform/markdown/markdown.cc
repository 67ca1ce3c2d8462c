#include "platform/markdown/markdown.h"

#include "platform/markdown/block_parser.h"
#include "platform/markdown/html_writer.h"
#include "platform/markdown/inline_parser.h"

namespace markdown {

namespace {

// "\r\n" and a lone "\r" become "\n"; nothing else changes.
std::string normalizeLineEnds(std::string_view input) {
  std::string text;
  text.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c != '\r') {
      text += c;
      continue;
    }
    text += '\n';
    if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
  }
  return text;
}

// Renders `input` into `out`, or through `drain` when it is given.
void render(std::string_view input, std::string& out, const HtmlDrain* drain) {
  std::string normalized;
  std::string_view text = input;
  if (input.find('\r') != std::string_view::npos) {
    normalized = normalizeLineEnds(input);
    text = normalized;
  }
  BlockDocument doc = parseBlocks(text);  // its spans point into `text`
  InlineParser inlines(doc.tree, doc.references);
  writeHtml(doc.tree, inlines, out, drain);
}

}  // namespace

std::string toHtml(std::string_view input) {
  std::string out;
  // Pages of the reserve that stay unused cost no memory.
  out.reserve(2 * input.size() + 64);
  render(input, out, nullptr);
  return out;
}

void streamHtml(std::string_view input, const std::function<void(std::string_view)>& write) {
  std::string buffer;
  buffer.reserve(2 * kDrainSize);
  render(input, buffer, &write);
}

}  // namespace markdown
