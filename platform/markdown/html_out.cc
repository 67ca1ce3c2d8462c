#include "platform/markdown/html_out.h"

#include <algorithm>

namespace markdown {

namespace {

// The spare room added at a time within the capacity: filling it once costs
// far less than the appends it saves checking.
constexpr std::size_t kSlice = 1 << 16;

}  // namespace

void HtmlOut::makeRoom(std::size_t n) {
  std::size_t needed = size_ + n;
  if (needed > text_.capacity()) {
    text_.reserve(std::max(needed, 2 * text_.capacity()));
  }
  text_.resize(std::min(text_.capacity(), needed + kSlice));
}

}  // namespace markdown
