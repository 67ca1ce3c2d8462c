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

}  // namespace

std::string toHtml(std::string_view input) {
  BlockDocument doc = parseBlocks(normalizeLineEnds(input));
  parseInlines(doc);
  return writeHtml(doc.tree, input.size());
}

}  // namespace markdown
