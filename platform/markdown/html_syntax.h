// Recognition of raw HTML: the tags, comments and other forms that pass
// through verbatim, inline and as the first line of an HTML block.
#pragma once

#include <cstddef>
#include <string_view>

namespace markdown {

// Finds characters and strings after a position, remembering where a search
// came up empty so that later searches from further on fail at once. Keeps
// repeated searches over one text linear in its length.
class ForwardFinder {
 public:
  explicit ForwardFinder(std::string_view text) : text_(text) {}
  // Starts over on `text`, as a new finder would (without copying one).
  void reset(std::string_view text) {
    text_ = text;
    failureCount_ = 0;
  }
  // The first position >= from where `needle` starts, or npos.
  std::size_t find(std::string_view needle, std::size_t from);

 private:
  struct Failure {
    std::string_view needle;
    std::size_t from;
  };
  std::string_view text_;
  // For each needle searched in vain, the smallest start of such a search.
  Failure failures_[8];
  std::size_t failureCount_ = 0;
};

// Raw inline HTML at `pos` (which holds '<'): an open or closing tag, a
// comment, a processing instruction, a declaration or a CDATA section.
// Returns the position after it, or npos.
std::size_t scanHtmlTag(std::string_view s, std::size_t pos, ForwardFinder& finder);

// The kind (1 to 7) of HTML block that `line` opens (it starts at its first
// non-blank character), or 0. Kind 7 is a lone complete tag.
int htmlBlockStart(std::string_view line);

// True when `line` holds the end marker of an HTML block of kind 1 to 5.
bool htmlBlockEndMarker(int kind, std::string_view line);

}  // namespace markdown
