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

// `text` must outlive the tree, whose spans may point into it.
std::string render(std::string_view text, std::size_t sizeHint) {
  BlockDocument doc = parseBlocks(text);
  InlineParser inlines(doc.tree, doc.references);
  return writeHtml(doc.tree, inlines, sizeHint);
}

}  // namespace

std::string toHtml(std::string_view input) {
  if (input.find('\r') != std::string_view::npos) {
    std::string text = normalizeLineEnds(input);
    return render(text, input.size());
  }
  return render(input, input.size());
}

}  // namespace markdown
