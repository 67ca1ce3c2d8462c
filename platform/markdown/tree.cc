#include "platform/markdown/tree.h"

#include <functional>

namespace markdown {

Tree::Tree(std::string_view source) : source_(source) { nodes_.emplace_back(); }

std::int32_t Tree::add(Kind kind) {
  nodes_.emplace_back();
  nodes_.back().kind = kind;
  return size() - 1;
}

void Tree::append(std::int32_t parent, std::int32_t child) {
  Node& p = nodes_[parent];
  Node& c = nodes_[child];
  c.parent = parent;
  c.prev = p.last;
  c.next = -1;
  if (p.last >= 0) {
    nodes_[p.last].next = child;
  } else {
    p.first = child;
  }
  p.last = child;
}

void Tree::remove(std::int32_t child) {
  Node& c = nodes_[child];
  Node& p = nodes_[c.parent];
  if (c.prev >= 0) {
    nodes_[c.prev].next = c.next;
  } else {
    p.first = c.next;
  }
  if (c.next >= 0) {
    nodes_[c.next].prev = c.prev;
  } else {
    p.last = c.prev;
  }
  c.prev = c.next = c.parent = -1;
}

void Tree::insertAfter(std::int32_t sibling, std::int32_t node) {
  Node& s = nodes_[sibling];
  Node& n = nodes_[node];
  n.parent = s.parent;
  n.prev = sibling;
  n.next = s.next;
  if (s.next >= 0) {
    nodes_[s.next].prev = node;
  } else {
    nodes_[s.parent].last = node;
  }
  s.next = node;
}

void Tree::adoptFollowing(std::int32_t node, std::int32_t end) {
  Node& n = nodes_[node];
  std::int32_t first = n.next;
  if (first < 0 || first == end) return;
  std::int32_t last = end >= 0 ? nodes_[end].prev : nodes_[n.parent].last;
  n.next = end;
  if (end >= 0) {
    nodes_[end].prev = node;
  } else {
    nodes_[n.parent].last = node;
  }
  nodes_[first].prev = -1;
  nodes_[last].next = -1;
  n.first = first;
  n.last = last;
  for (std::int32_t c = first; c >= 0; c = nodes_[c].next) nodes_[c].parent = node;
}

void Tree::truncate(Mark m) {
  nodes_.resize(m.nodes);
  text_.resize(m.text);
}

Span Tree::store(std::string_view s) {
  Span span{static_cast<std::uint32_t>(text_.size()) | kInArena,
            static_cast<std::uint32_t>(s.size())};
  text_ += s;
  return span;
}

Span Tree::refer(std::string_view s) {
  std::less_equal<const char*> notAfter;
  if (!s.empty() && notAfter(source_.data(), s.data()) &&
      notAfter(s.data() + s.size(), source_.data() + source_.size())) {
    return Span{static_cast<std::uint32_t>(s.data() - source_.data()),
                static_cast<std::uint32_t>(s.size())};
  }
  return store(s);
}

}  // namespace markdown
