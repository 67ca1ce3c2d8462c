/*
 * Grows, relinks and cuts back the document tree's nodes and text arena. Links are indices, so
 * they survive a move of the node array, but a Node reference held across add() may not. A first
 * child's prev names the last child, which remove() and insertAfter() keep true.
 */
#include "platform/markdown/tree.h"

#include <new>
#include <type_traits>

#include "platform/markdown/memory_budget.h"

namespace markdown {

Tree::Tree(std::string_view source) : texts_(source) { add(Kind::kDocument); }

Tree::~Tree() {
  if (MemoryBudget* budget = currentBudget()) budget->give(static_cast<std::size_t>(capacity_) * sizeof(Node));
}

TextStore::~TextStore() {
  if (MemoryBudget* budget = currentBudget()) budget->give(text_.capacity());
}

static_assert(std::is_trivially_copyable_v<Node>, "nodes move by realloc");

void Tree::grow() {
  std::int32_t capacity = capacity_ == 0 ? 1024 : 2 * capacity_;
  if (MemoryBudget* budget = currentBudget()) {
    // Going from 1024 nodes to 2048 charges only the 1024 extra.
    budget->take(static_cast<std::size_t>(capacity - capacity_) * sizeof(Node));
  }
  void* nodes = std::realloc(nodes_.get(), static_cast<std::size_t>(capacity) * sizeof(Node));
  if (nodes == nullptr) throw std::bad_alloc();
  // realloc has already disposed of the old block, so reset() must not free it again.
  static_cast<void>(nodes_.release());
  nodes_.reset(static_cast<Node*>(nodes));
  capacity_ = capacity;
}

void Tree::remove(std::int32_t child) {
  Node& c = (*this)[child];
  Node& p = (*this)[c.parent];
  Node& first = (*this)[p.first];
  if (p.first == child) {
    p.first = c.next;
    if (c.next >= 0) (*this)[c.next].prev = c.prev;  // the last child
  } else {
    (*this)[c.prev].next = c.next;
    if (c.next >= 0) {
      (*this)[c.next].prev = c.prev;
    } else {
      // With children 5, 6, 7, removing 7 sets 5's prev to 6.
      first.prev = c.prev;  // the new last child
    }
  }
  c.prev = c.next = c.parent = -1;
}

void Tree::insertAfter(std::int32_t sibling, std::int32_t node) {
  Node& s = (*this)[sibling];
  Node& n = (*this)[node];
  n.parent = s.parent;
  n.prev = sibling;
  n.next = s.next;
  if (s.next >= 0) {
    (*this)[s.next].prev = node;
  } else {
    (*this)[(*this)[s.parent].first].prev = node;  // the new last child
  }
  s.next = node;
}

// Links from kept nodes to dropped ones stay as they are, so unlink those first.
void Tree::truncate(Mark m) {
  size_ = static_cast<std::int32_t>(m.nodes);
  texts_.truncate(m.text);
}

Span TextStore::store(std::string_view s) {
  // The top bit is the flag, so offsets must stay below 2 GiB.
  Span span{static_cast<std::uint32_t>(text_.size()) | kInArena,
            static_cast<std::uint32_t>(s.size())};
  reserveCounted(text_, s.size());
  text_ += s;
  return span;
}

}  // namespace markdown
