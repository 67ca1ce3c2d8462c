#include "platform/markdown/markdown.h"

#include <new>

#include "platform/markdown/block_parser.h"
#include "platform/markdown/html_writer.h"
#include "platform/markdown/inline_parser.h"

namespace markdown {

namespace {

// HTML bytes reserved per input byte by toHtml: tables, the widest common
// shape, come to about three.
constexpr std::size_t kReservePerInputByte = 8;

// Renders `input` into `out`, or through `drain` when it is given: each
// top-level block is written as soon as it is complete, so that the tree
// never holds the whole document.
void render(std::string_view input, std::string& out, const HtmlDrain* drain) {
  Definitions definitions(input);
  if (std::size_t most = mostDefinitions(input); most > 0) {
    definitions.references.reserve(most);
    collectDefinitions(input, definitions);
  }
  Tree tree(input);
  HeadingIds ids;
  InlineParser inlines(definitions.references);
  HtmlWriter writer(tree, inlines, ids, out, drain);
  class Sink : public BlockSink {
   public:
    explicit Sink(HtmlWriter& writer) : writer_(writer) {}
    void block(std::int32_t block) override { writer_.write(block); }
    void children(std::span<const std::int32_t> path) override { writer_.writeChildren(path); }

   private:
    HtmlWriter& writer_;
  } sink(writer);
  parseBlocks(input, tree, definitions, ids, sink);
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

}  // namespace markdown
