/*
 * Packs finished subtrees of a tree into byte chunks and later rebuilds them under another parent.
 * Nodes go out depth first, each followed by its children, and carry a number of children instead
 * of links, from which the reader restores the shape with a stack. Source spans are stored
 * relative to the span before, so writer and reader each keep a running end, and records must be
 * read in the order written. Once all has been read, clear() has to come before the next add(),
 * because the read position has moved past the chunk that add() would fill.
 */
#include "platform/markdown/block_records.h"

#include "platform/markdown/memory_budget.h"

namespace markdown {

namespace {

// A node's first byte: its kind and which parts follow.
constexpr std::uint8_t kKindBits = 0x0F;
constexpr std::uint8_t kHasValue = 0x10;  // a byte of value and flags
constexpr std::uint8_t kHasText = 0x20;
constexpr std::uint8_t kHasAttr = 0x40;
constexpr std::uint8_t kHasChildren = 0x80;  // a number of children
// The value byte: the value in the low bits, the flags above.
constexpr int kFlagsShift = 3;

static_assert(static_cast<int>(Kind::kTableCell) <= kKindBits, "a kind fits its bits");

constexpr std::size_t kChunk = 1 << 16;

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
void putNumber(std::string& out, std::uint64_t n) {
  while (n >= 0x80) {
    out += static_cast<char>(n | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

}  // namespace

// The low bit of the first number tells the two forms apart: a length of 5 is written as 11 for
// arena text, whose bytes follow, and as 10 for a source span. Arena text leaves lastWritten_
// alone, as getSpan() leaves lastRead_.
void BlockRecords::putSpan(const Tree& tree, Span span) {
  if (span.offset & kInArena) {
    putNumber(node_, std::uint64_t{span.length} << 1 | 1);
    node_ += tree.view(span);
    return;
  }
  putNumber(node_, std::uint64_t{span.length} << 1);
  // The difference from the last span's end, zigzagged: small either way.
  std::int64_t difference = std::int64_t{span.offset} - lastWritten_;
  // A difference of 3 becomes 6, and -3 becomes 5.
  putNumber(node_, static_cast<std::uint64_t>(difference < 0 ? ~(difference << 1) : difference << 1));
  lastWritten_ = span.offset + span.length;
}

void BlockRecords::putNode(const Tree& tree, const Node& n) {
  node_.clear();
  // Whether a block ended in a blank line served the parser, which has
  // judged the list by it.
  auto flags = static_cast<std::uint8_t>(n.flags & ~kLastLineBlank);
  // The value has to stay below 8 or it would run into the flags: value 2 with flags 1 gives 10.
  auto value = static_cast<std::uint8_t>(n.value | flags << kFlagsShift);
  node_ += static_cast<char>(static_cast<std::uint8_t>(n.kind) | (value ? kHasValue : 0) |
                             (n.text.length ? kHasText : 0) | (n.attr.length ? kHasAttr : 0) |
                             (n.first >= 0 ? kHasChildren : 0));
  if (value) node_ += static_cast<char>(value);
  if (n.text.length) putSpan(tree, n.text);
  if (n.attr.length) putSpan(tree, n.attr);
  if (n.first >= 0) {
    // Counted ahead, since the reader must know how many subtrees to expect before it meets the
    // first.
    std::uint64_t children = 0;
    for (std::int32_t c = n.first; c >= 0; c = tree[c].next) ++children;
    putNumber(node_, children);
  }
  // A record is never split, so a chunk without room for all of it is left as it is. One longer
  // than kChunk gets a chunk of its own size.
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < node_.size()) {
    std::string chunk;
    reserveCounted(chunk, std::max(kChunk, node_.size()));
    budgeted(chunks_).push_back(std::move(chunk));
  }
  chunks_.back() += node_;
}

void BlockRecords::add(const Tree& tree, std::int32_t root) {
  // Depth first, without recursion: a node, then each child's subtree.
  for (std::int32_t node = root;;) {
    putNode(tree, tree[node]);
    if (tree[node].first >= 0) {
      node = tree[node].first;
      continue;
    }
    while (node != root && tree[node].next < 0) node = tree[node].parent;
    // Checked before the step to a sibling, so that the root's own siblings are not written.
    if (node == root) break;
    node = tree[node].next;
  }
}

std::uint64_t BlockRecords::getNumber() {
  const std::string& chunk = chunks_[readChunk_];
  std::uint64_t n = 0;
  for (int shift = 0;; shift += 7) {
    auto byte = static_cast<std::uint8_t>(chunk[read_++]);
    n |= std::uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return n;
  }
}

// Mirrors putSpan(): a zigzag of 5 is odd and gives ~2, that is -3.
Span BlockRecords::getSpan(Tree& tree) {
  std::uint64_t head = getNumber();
  auto length = static_cast<std::uint32_t>(head >> 1);
  if (head & 1) {
    Span span = tree.store(std::string_view(chunks_[readChunk_]).substr(read_, length));
    read_ += length;
    return span;
  }
  std::uint64_t zigzag = getNumber();
  std::int64_t difference = (zigzag & 1) ? ~static_cast<std::int64_t>(zigzag >> 1)
                                         : static_cast<std::int64_t>(zigzag >> 1);
  auto offset = static_cast<std::uint32_t>(lastRead_ + difference);
  lastRead_ = offset + length;
  return Span{offset, length};
}

// The limit is checked between subtrees only: with `nodes` 10 and subtrees of 6, 12 nodes are
// made.
bool BlockRecords::takeInto(Tree& tree, std::int32_t parent, std::size_t nodes) {
  if (empty()) return false;
  // The nodes still owed children, with how many.
  struct Open {
    std::int32_t node;
    std::uint64_t children;
  };
  std::vector<Open> open;
  const std::int32_t start = tree.size();
  while (!empty() && static_cast<std::size_t>(tree.size() - start) < nodes) {
    // Treats `parent` as owed one child, so the subtree's root is attached by the same code as the
    // nodes below it.
    open.push_back(Open{parent, 1});
    while (!open.empty()) {
      if (open.back().children == 0) {
        open.pop_back();
        continue;
      }
      --open.back().children;
      // Only a record's start can lie at a chunk's end, so the reads below need no such check.
      if (read_ == chunks_[readChunk_].size()) {
        ++readChunk_;
        read_ = 0;
      }
      auto head = static_cast<std::uint8_t>(chunks_[readChunk_][read_++]);
      std::int32_t node = tree.add(static_cast<Kind>(head & kKindBits));
      tree.append(open.back().node, node);
      if (head & kHasValue) {
        auto value = static_cast<std::uint8_t>(chunks_[readChunk_][read_++]);
        tree[node].value = value & ((1 << kFlagsShift) - 1);
        tree[node].flags = static_cast<std::uint8_t>(value >> kFlagsShift);
      }
      if (head & kHasText) {
        Span text = getSpan(tree);
        tree[node].text = text;
      }
      if (head & kHasAttr) {
        Span attr = getSpan(tree);
        tree[node].attr = attr;
      }
      if (head & kHasChildren) open.push_back(Open{node, getNumber()});
    }
    // Moves on after the last record too, or empty() would stay false with nothing left.
    if (read_ == chunks_[readChunk_].size()) {
      ++readChunk_;
      read_ = 0;
    }
  }
  return true;
}

void BlockRecords::clear() {
  if (MemoryBudget* budget = currentBudget()) {
    for (const std::string& chunk : chunks_) budget->give(chunk.capacity());
  }
  releaseCounted(chunks_);
  releaseCounted(node_);
  // Both running ends restart at 0 together, or the first difference read would be applied to the
  // wrong base.
  readChunk_ = read_ = 0;
  lastWritten_ = lastRead_ = 0;
}

}  // namespace markdown
