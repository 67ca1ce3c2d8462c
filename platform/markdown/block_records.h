// Closed blocks kept as bytes instead of tree nodes while the block that
// holds them cannot be written yet (a list whose items may all still turn
// out loose): a few bytes a node, where a node takes 36.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/markdown/tree.h"

namespace markdown {

class BlockRecords {
 public:
  // Appends the subtree of `node`: kinds, values, flags but the parser's
  // own, texts (a span of the source as its place, a text of the arena as
  // its bytes) and shape.
  void add(const Tree& tree, std::int32_t node);

  // Appends the next subtrees kept, in the order added, as children of
  // `parent`, until at least `nodes` nodes were made or none is left;
  // returns false when none was left. Texts that were in the arena go to
  // the arena again.
  bool takeInto(Tree& tree, std::int32_t parent, std::size_t nodes);

  bool empty() const { return readChunk_ == chunks_.size(); }
  // Drops all, and the memory they took.
  void clear();

 private:
  void putNode(const Tree& tree, const Node& n);
  void putSpan(const Tree& tree, Span span);
  Span getSpan(Tree& tree);
  std::uint64_t getNumber();

  // The bytes in chunks, so that they grow without being copied: a node's
  // bytes stand in one chunk.
  std::vector<std::string> chunks_;
  std::string node_;  // the bytes of the node being added
  std::size_t readChunk_ = 0;
  std::size_t read_ = 0;
  // The end of the last span of the source written, and read: spans go as
  // differences from it, a byte or two apiece.
  std::uint32_t lastWritten_ = 0;
  std::uint32_t lastRead_ = 0;
};

}  // namespace markdown
