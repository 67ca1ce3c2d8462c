// The document tree shared by the block stage and the HTML writer: the
// blocks as nodes in one block of memory, linked by index, with their texts
// in the source or held in one arena string. The inline content of a leaf
// block stays raw text; the inline stage reads it as the writer needs it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

enum class Kind : std::uint8_t {
  kDocument,
  // Blocks.
  kParagraph,
  kHeading,
  kThematicBreak,
  kCodeBlock,
  kHtmlBlock,
  kBlockQuote,
  kList,
  kListItem,
  kFigure,   // a table with its caption
  kCaption,
  kTable,
  kTableHead,
  kTableBody,
  kTableRow,
  kTableCell,
};

enum class ListKind : std::uint8_t { kBullet, kOrdered, kDefinition };
enum class ItemKind : std::uint8_t { kItem, kTerm, kDefinition };
enum class Align : std::uint8_t { kNone, kLeft, kRight, kCenter };

// A stretch of the source text, or of an arena of copies when the offset
// has kInArena set.
inline constexpr std::uint32_t kInArena = 0x80000000u;
struct Span {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Where the non-empty `s` lies in `source`, or kNotInSource.
inline constexpr std::size_t kNotInSource = static_cast<std::size_t>(-1);
inline std::size_t offsetIn(std::string_view source, std::string_view s) {
  // Compared as numbers: the pointers may belong to different objects.
  auto at = reinterpret_cast<std::uintptr_t>(s.data());
  auto begin = reinterpret_cast<std::uintptr_t>(source.data());
  if (!s.empty() && at >= begin && at + s.size() <= begin + source.size()) return at - begin;
  return kNotInSource;
}

// Texts as spans: where they stand in the source, or copied into one arena
// string.
class TextStore {
 public:
  // `source` must outlive the store.
  explicit TextStore(std::string_view source) : source_(source) {}

  ~TextStore();
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // Copies `s` into the arena.
  Span store(std::string_view s);
  // A span for `s`: where it lies in the source, or else a copy in the arena.
  Span refer(std::string_view s) {
    if (std::size_t at = offsetIn(source_, s); at != kNotInSource) {
      return Span{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(s.size())};
    }
    return store(s);
  }
  // Where the non-empty `s` lies in the source, or kNotInSource.
  std::size_t offsetInSource(std::string_view s) const { return offsetIn(source_, s); }
  std::string_view view(Span s) const {
    if (s.offset & kInArena) return std::string_view(text_).substr(s.offset & ~kInArena, s.length);
    return source_.substr(s.offset, s.length);
  }

  std::size_t arenaSize() const { return text_.size(); }
  // Drops the copies made after the arena held `size` bytes.
  void truncate(std::size_t size) { text_.resize(size); }

 private:
  std::string_view source_;
  std::string text_;
};

// Flag bits of Node::flags; their meaning depends on the kind.
inline constexpr std::uint8_t kTight = 1;           // list
inline constexpr std::uint8_t kLastLineBlank = 2;   // block, while parsing
inline constexpr std::uint8_t kSpecial = 4;         // heading marked ".#"
inline constexpr std::uint8_t kHeaderCell = 4;      // table cell
inline constexpr std::uint8_t kExplicitId = 8;      // heading

struct Node {
  Kind kind = Kind::kDocument;
  // Heading level; ListKind of a list; ItemKind of an item; Align of a cell.
  std::uint8_t value = 0;
  std::uint8_t flags = 0;
  std::int32_t parent = -1;
  std::int32_t first = -1;
  // The previous sibling; for the first child, the last one, which keeps
  // appending cheap without a field for it. Tree::previous() and
  // Tree::lastChild() read it.
  std::int32_t prev = -1;
  std::int32_t next = -1;
  // The raw inline content of a paragraph, heading, cell or caption; the
  // text of a code or raw HTML block.
  Span text;
  // A heading's id; a code block's info text; a figure's id.
  Span attr;
};

class Tree {
 public:
  // A tree holding the document node (index 0). `source` must outlive it.
  explicit Tree(std::string_view source);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Adds an unlinked node of `kind`; returns its index.
  std::int32_t add(Kind kind) {
    if (size_ == capacity_) grow();
    std::int32_t i = size_++;
    Node& node = (*this)[i];
    node = Node{};
    node.kind = kind;
    return i;
  }
  // The previous sibling of `node`, or -1 for the first child.
  std::int32_t previous(std::int32_t node) const {
    const Node& n = (*this)[node];
    return (*this)[n.parent].first == node ? -1 : n.prev;
  }
  // The last child of `node`, or -1.
  std::int32_t lastChild(std::int32_t node) const {
    std::int32_t first = (*this)[node].first;
    return first < 0 ? -1 : (*this)[first].prev;
  }

  // Appends `child` as the last child of `parent`.
  void append(std::int32_t parent, std::int32_t child) {
    Node& p = (*this)[parent];
    Node& c = (*this)[child];
    c.parent = parent;
    c.next = -1;
    if (p.first < 0) {
      p.first = child;
      c.prev = child;
      return;
    }
    Node& first = (*this)[p.first];
    std::int32_t last = first.prev;
    (*this)[last].next = child;
    c.prev = last;
    first.prev = child;
  }
  // Unlinks `child` from its parent.
  void remove(std::int32_t child);
  // Inserts `node` right after `sibling`, under the same parent.
  void insertAfter(std::int32_t sibling, std::int32_t node);

  Node& operator[](std::int32_t i) { return nodes_.get()[i]; }
  const Node& operator[](std::int32_t i) const { return nodes_.get()[i]; }
  std::int32_t size() const { return size_; }

  // The tree's extent, to go back to once blocks have been written: nodes
  // and arena text added after `mark()` are dropped by `truncate()`.
  struct Mark {
    std::size_t nodes;
    std::size_t text;
  };
  Mark mark() const { return Mark{static_cast<std::size_t>(size_), texts_.arenaSize()}; }
  void truncate(Mark m);

  Span store(std::string_view s) { return texts_.store(s); }
  Span refer(std::string_view s) { return texts_.refer(s); }
  std::string_view view(Span s) const { return texts_.view(s); }

 private:
  struct Free {
    void operator()(Node* nodes) const { std::free(nodes); }
  };
  // Doubles the room for nodes with realloc, which moves the pages of a
  // large block to their new place instead of copying them: a growing tree
  // is never held twice.
  void grow();

  std::unique_ptr<Node, Free> nodes_;
  std::int32_t size_ = 0;
  std::int32_t capacity_ = 0;
  TextStore texts_;
};

}  // namespace markdown
