#include "platform/markdown/markdown.h"

#include <cstdio>
#include <functional>
#include <new>

#include "platform/markdown/block_parser.h"
#include "platform/markdown/html_writer.h"
#include "platform/markdown/inline_parser.h"
#include "platform/markdown/memory_budget.h"

namespace markdown {

namespace {

// HTML bytes reserved per input byte by toHtml: tables, the widest common
// shape, come to about three.
constexpr std::size_t kReservePerInputByte = 8;

// Renders `input` into `out`, or through `drain` when it is given: each
// top-level block is written as soon as it is complete, so that the tree
// never holds the whole document.
void render(std::string_view input, std::string& out, const HtmlDrain* drain) {
  ReferenceMap references(input);
  references.notePossibleDefinitions();
  Tree tree(input);
  HeadingIds ids(input);
  InlineParser inlines(references);
  HtmlWriter writer(tree, inlines, ids, out, drain);
  class Sink : public BlockSink {
   public:
    explicit Sink(HtmlWriter& writer) : writer_(writer) {}
    void block(std::int32_t block) override { writer_.write(block); }
    void children(std::span<const std::int32_t> path) override { writer_.writeChildren(path); }

   private:
    HtmlWriter& writer_;
  } sink(writer);
  parseBlocks(input, tree, references, ids, sink);
  writer.finish();
}

}  // namespace

std::string toHtml(std::string_view input) {
  std::string out;
  // Room for the HTML of nearly any input, so that the string never grows
  // by copying itself (both copies alive at once): pages of the reserve
  // that stay unused cost address space, not memory. Where the system
  // grants no such address space, the string grows as it must.
  try {
    out.reserve(kReservePerInputByte * input.size() + 64);
  } catch (const std::bad_alloc&) {
    out.reserve(input.size() + 64);
  }
  render(input, out, nullptr);
  return out;
}

void streamHtml(std::string_view input, const std::function<void(std::string_view)>& write) {
  std::string buffer;
  buffer.reserve(2 * kDrainSize);
  render(input, buffer, &write);
}

namespace {

// The number of the line of `text` that holds the byte at `at`, lines
// ending in "\n", "\r\n" or a lone "\r".
std::size_t lineNumber(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
}

}  // namespace

Status checkRenderable(std::string_view input, std::size_t limit) {
  MemoryBudget budget(limit);
  BudgetScope scope(budget);
  try {
    std::string buffer;
    buffer.reserve(2 * kDrainSize);
    const HtmlDrain nowhere = [](std::string_view) {};
    render(input, buffer, &nowhere);
    return {};
  } catch (const BudgetExceeded& e) {
    std::less_equal<const char*> notAfter;
    auto placeOf = [&](const char* p) {
      return p != nullptr && notAfter(input.data(), p) && notAfter(p, input.data() + input.size())
                 ? static_cast<std::size_t>(p - input.data())
                 : input.size();
    };
    std::size_t line = lineNumber(input, placeOf(e.line));
    if (e.inlineContent.empty()) {
      return Error("by line " + std::to_string(line) + " its blocks, headings and link definitions take more than fits");
    }
    // A block's content may be a copy (a paragraph in a block quote): its
    // place is then where the block parser stood.
    if (std::size_t start = placeOf(e.inlineContent.data()); start < input.size()) line = lineNumber(input, start);
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MiB", static_cast<double>(e.inlineContent.size()) / (1 << 20));
    return Error("the block at line " + std::to_string(line) + " (" + size + ") holds more open inline syntax than fits");
  }
}

}  // namespace markdown
