#include "platform/markdown/block_parser.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/markdown/block_records.h"
#include "platform/markdown/byte_set.h"
#include "platform/markdown/heading_ids.h"
#include "platform/markdown/html_syntax.h"
#include "platform/markdown/link_syntax.h"
#include "platform/markdown/memory_budget.h"

namespace markdown {

namespace {

constexpr int kTabStop = 4;
// The nodes of top-level blocks held before they are handed out together.
constexpr std::int32_t kBatchNodes = 2048;
constexpr std::size_t kNone = std::string_view::npos;

std::string_view trimTrailing(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimTrailing(s);
  while (!s.empty() && isSpaceOrTab(s.front())) s.remove_prefix(1);
  return s;
}

bool isBlankText(std::string_view s) {
  for (char c : s) {
    if (!isSpaceOrTab(c)) return false;
  }
  return true;
}

// The cells of a table row, split at pipes that are not escaped; the outer
// pipes are optional. Written over `cells`.
void splitRow(std::string_view row, std::vector<std::string_view>& cells) {
  row = trim(row);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  cells.clear();
  std::size_t start = 0;
  bool trailingPipe = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\') {
      ++i;
    } else if (row[i] == '|') {
      budgeted(cells).push_back(trim(row.substr(start, i - start)));
      start = i + 1;
      trailingPipe = start == row.size();
    }
  }
  if (!trailingPipe && (start < row.size() || cells.empty())) {
    budgeted(cells).push_back(trim(row.substr(start)));
  }
}

// The alignments of a delimiter row such as "|:--|--:|", or false.
bool parseDelimiterRow(std::string_view line, std::vector<Align>& aligns,
                       std::vector<std::string_view>& cells) {
  if (line.find('|') == kNone) return false;
  splitRow(line, cells);
  for (std::string_view cell : cells) {
    if (cell.empty()) return false;
    bool left = cell.front() == ':';
    bool right = cell.back() == ':';
    std::string_view dashes = cell.substr(left ? 1 : 0);
    if (right && !dashes.empty()) dashes.remove_suffix(1);
    if (dashes.empty() || dashes.find_first_not_of('-') != kNone) return false;
    budgeted(aligns).push_back(left && right ? Align::kCenter
                     : left        ? Align::kLeft
                     : right       ? Align::kRight
                                   : Align::kNone);
  }
  return !aligns.empty();
}

// The lines of an open paragraph, code block or HTML block, each followed
// by "\n": a stretch of the source while the lines stand there one right
// after the other (the common case, which costs no copy), copied out once a
// line breaks the run. The text of a paragraph, whose readers all drop the
// white space at its end, may lack the "\n" of its last line: a line that
// ends in "\r\n", "\r" or the end of the source then still costs no copy
// while it is the last.
class LeafText {
 public:
  explicit LeafText(bool lastNewlineOptional) : lastNewlineOptional_(lastNewlineOptional) {}

  void setSource(std::string_view source) { source_ = source; }

  bool empty() const { return empty_; }
  std::string_view view() const {
    return inSource_ ? source_.substr(start_, length_) : std::string_view(copy_);
  }
  std::size_t size() const { return inSource_ ? length_ : copy_.size(); }
  // Where the text starts in the source, or kNone when it is a copy.
  std::size_t sourceOffset() const { return inSource_ && !empty_ ? start_ : kNone; }
  std::size_t lastLineStart() const { return lastLineStart_; }

  // Adds `line`, a view into the source.
  void addLine(std::string_view line) {
    std::size_t at = static_cast<std::size_t>(line.data() - source_.data());
    std::size_t end = at + line.size();
    bool endsInNewline = end < source_.size() && source_[end] == '\n';
    if (empty_) {
      empty_ = false;
      inSource_ = true;
      start_ = at;
      length_ = 0;
    } else if (inSource_ && (lacksNewline_ || at != start_ + length_)) {
      copyOut();
    }
    if (inSource_ && !endsInNewline && !lastNewlineOptional_) copyOut();
    lastLineStart_ = size();
    if (inSource_) {
      length_ = end - start_ + (endsInNewline ? 1 : 0);
      lacksNewline_ = !endsInNewline;
    } else {
      reserveCounted(copy_, line.size() + 1);
      copy_ += line;
      copy_ += '\n';
    }
  }

  // Adds a line that does not stand in the source as it is.
  void addCopy(std::string_view line) {
    if (empty_ || inSource_) copyOut();
    empty_ = false;
    lastLineStart_ = size();
    reserveCounted(copy_, line.size() + 1);
    copy_ += line;
    copy_ += '\n';
  }

  void dropFront(std::size_t n) {
    if (inSource_) {
      start_ += n;
      length_ -= n;
      lacksNewline_ = lacksNewline_ && length_ > 0;
    } else {
      copy_.erase(0, n);
    }
    lastLineStart_ = lastLineStart_ >= n ? lastLineStart_ - n : 0;
  }

  // Keeps the first `n` bytes: all of the text, or whole lines.
  void truncate(std::size_t n) {
    if (inSource_) {
      lacksNewline_ = lacksNewline_ && n == length_;
      length_ = n;
    } else {
      copy_.resize(n);
    }
  }

  void clear() {
    empty_ = true;
    inSource_ = true;
    lacksNewline_ = false;
    length_ = 0;
    lastLineStart_ = 0;
    if (copy_.capacity() > kKeptCapacity) {
      releaseCounted(copy_);
    } else {
      copy_.clear();
    }
  }

  // A span for a part of the text: in the source when it stands there.
  Span span(Tree& tree, std::size_t offset, std::size_t length) const {
    if (inSource_) return tree.refer(source_.substr(start_ + offset, length));
    return tree.store(view().substr(offset, length));
  }

 private:
  // Goes over from the source to a copy, with the last line's "\n".
  void copyOut() {
    std::string_view text = view();
    reserveCounted(copy_, text.size() + 1);
    copy_.assign(text);
    if (lacksNewline_) copy_ += '\n';
    inSource_ = false;
    lacksNewline_ = false;
  }

  static constexpr std::size_t kKeptCapacity = 1 << 16;
  const bool lastNewlineOptional_;
  std::string_view source_;
  bool empty_ = true;
  bool inSource_ = true;
  bool lacksNewline_ = false;  // in the source, without the last line's "\n"
  std::size_t start_ = 0;
  std::size_t length_ = 0;
  std::string copy_;
  std::size_t lastLineStart_ = 0;
};

struct OpenBlock {
  std::int32_t node = 0;
  Kind kind = Kind::kDocument;
  int contentIndent = 0;  // list item: columns its content is indented by
  char marker = 0;        // list: bullet, ordered delimiter, or ':' for definitions
  char fenceChar = 0;     // fenced code
  int fenceLength = 0;
  int fenceIndent = 0;
  int htmlKind = 0;
  bool htmlEnded = false;  // HTML block of kind 1-5: its end marker was seen
  int startLine = 0;
  int depth = 0;  // block quotes and list items open down to this one
  // Top-level list: shown loose already, and the last item looked at for
  // it (each is looked at once, when the next item comes).
  bool loose = false;
  std::int32_t lastItemSeen = -1;
};

// The number of bytes `text` has with each "\r\n" counted as one.
std::size_t sizeWithNewlines(std::string_view text) {
  const char* end = text.data() + text.size();
  ByteScanner<AnyOf<'\r'>> returns(text.data(), end);
  std::size_t pairs = 0;
  for (const char* p = returns.next(text.data()); p != end; p = returns.next(p + 1)) {
    if (p + 1 != end && p[1] == '\n') ++pairs;
  }
  return text.size() - pairs;
}

// The reference definitions at the start of a paragraph whose text starts
// at `offset` in the source: the bytes they take.
struct DefinitionRun {
  std::uint32_t offset;
  std::uint32_t length;
};

// What a parser reading ahead has read, for the main parser to skip.
class ReadAheadRuns {
 public:
  virtual ~ReadAheadRuns() = default;
  // The bytes of definitions at the start of the paragraph text at
  // `offset` (0 when none), or nothing when that text was not read ahead.
  virtual std::optional<std::size_t> definitionsAt(std::size_t offset) const = 0;
};

class BlockParser {
 public:
  // Without `ids`, the parser reads ahead for definitions only: it gives
  // no ids, and drops what it would hand out.
  BlockParser(Tree& tree, ReferenceMap& references, HeadingIds* ids, BlockSink& sink)
      : tree_(tree), references_(references), ids_(ids), readsAhead_(ids == nullptr), sink_(sink) {
    open_.push_back(OpenBlock{});
  }

  // Parses all of `text`.
  void parse(std::string_view text) {
    start(text, 0, text.find('\r') != kNone);
    try {
      readLines([] { return true; });
      line_ = text.substr(text.size());
      while (open_.size() > 1) closeTop();
      finished_ = true;
      handOutBlocks();
    } catch (BudgetExceeded& e) {
      if (e.line == nullptr) e.line = line_.data();
      throw;
    }
  }

  // Starts at the line at `from`, where no block is open; `hasReturns`
  // tells whether "\r" ends some lines of `text`.
  void start(std::string_view text, std::size_t from, bool hasReturns) {
    paragraph_.setSource(text);
    leafText_.setSource(text);
    text_ = text;
    hasReturns_ = hasReturns;
    lineStart_ = nextLine_ = lastClean_ = from;
  }

  // Reads lines on until every definition that starts before `position`
  // is in the map, or to the end.
  void readTo(std::size_t position) {
    readLines([&] { return covered() < position; });
    if (nextLine_ >= text_.size() && !finished_) {
      line_ = text_.substr(text_.size());
      while (open_.size() > 1) closeTop();
      finished_ = true;
    }
  }

  // Where the definitions read so far end: each that starts before this
  // place is in the map. A paragraph's definitions are read when it ends.
  std::size_t covered() const {
    if (finished_) return text_.size();
    return open_.back().kind == Kind::kParagraph ? paragraphLine_ : lineStart_;
  }
  // The main parser takes the definitions that `ahead` has read; a parser
  // reading ahead notes those it reads in `runs`.
  void takeReadAhead(const ReadAheadRuns* ahead) { readAhead_ = ahead; }
  void noteRuns(std::vector<DefinitionRun>* runs) { readRuns_ = runs; }
  // Where the next line starts.
  std::size_t nextLine() const { return nextLine_; }
  // Where the last line began that no open block stood before.
  std::size_t lastClean() const { return lastClean_; }
  bool hasReturns() const { return hasReturns_; }

 private:
  enum class Match { kNo, kYes, kLineDone };

  // Processes the lines from nextLine_ on while `more()` holds.
  template <typename More>
  void readLines(More more) {
    if (hasReturns_) {
      // "\r\n" and a lone "\r" end a line as "\n" does.
      readLinesEndingIn<Wide<AnyOf<'\n', '\r'>>>(more);
    } else {
      readLinesEndingIn<Wide<AnyOf<'\n'>>>(more);
    }
  }

  // The same, each line ending at a byte of `LineEnds` ("\r" followed by
  // "\n" counting as one) or at the end of the text.
  template <typename LineEnds, typename More>
  void readLinesEndingIn(More more) {
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    ByteScanner<LineEnds> lineEnds(begin, end);
    for (const char* start = begin + nextLine_; start < end && more(); start = begin + nextLine_) {
      const char* lineEnd = lineEnds.next(start);
      bool crlf = false;
      if constexpr (LineEnds::contains('\r')) {
        crlf = lineEnd + 1 < end && lineEnd[0] == '\r' && lineEnd[1] == '\n';
      }
      lineStart_ = static_cast<std::size_t>(start - begin);
      nextLine_ = std::min(static_cast<std::size_t>(lineEnd - begin) + (crlf ? 2 : 1), text_.size());
      if (open_.size() == 1) lastClean_ = lineStart_;
      processLine(std::string_view(start, static_cast<std::size_t>(lineEnd - start)));
    }
  }

  // --- The cursor within the current line; columns count tabs to stops of 4.

  // The first byte from the cursor on that is no space or tab, and its
  // column. Each open container asks again after consuming its part of the
  // indentation: while the cursor has not passed the byte found, the answer
  // stands (only white space lies between, and tab stops do not move), so
  // that a deeply nested line is not scanned once per container.
  void findNextNonspace() {
    if (!nonspaceKnown_ || pos_ > nextNonspace_) {
      std::size_t i = pos_;
      int col = column_;
      tabBeforeNonspace_ = false;
      // Deep indentation, eight spaces at a time.
      constexpr std::string_view kEightSpaces = "        ";
      while (line_.size() - i >= kEightSpaces.size() &&
             line_.compare(i, kEightSpaces.size(), kEightSpaces) == 0) {
        i += kEightSpaces.size();
        col += static_cast<int>(kEightSpaces.size());
      }
      for (; i < line_.size() && isSpaceOrTab(line_[i]); ++i) {
        if (line_[i] == ' ') {
          ++col;
        } else {
          col += kTabStop - col % kTabStop;
          tabBeforeNonspace_ = true;
        }
      }
      nextNonspace_ = i;
      nonspaceColumn_ = col;
      blank_ = i == line_.size();
      nonspaceKnown_ = true;
    }
    indent_ = nonspaceColumn_ - column_;
  }

  // Moves forward by `count` columns (or characters when !columns); a tab
  // may be consumed partly.
  void advance(int count, bool columns) {
    // Over spaces alone, a column is a character.
    if (count > 0 && nonspaceKnown_ && !tabBeforeNonspace_ &&
        pos_ + static_cast<std::size_t>(count) <= nextNonspace_) {
      pos_ += static_cast<std::size_t>(count);
      column_ += count;
      partialTab_ = false;
      return;
    }
    while (count > 0 && pos_ < line_.size()) {
      if (line_[pos_] == '\t') {
        int toTab = kTabStop - column_ % kTabStop;
        if (columns) {
          partialTab_ = toTab > count;
          int step = toTab < count ? toTab : count;
          column_ += step;
          if (!partialTab_) ++pos_;
          count -= step;
        } else {
          partialTab_ = false;
          column_ += toTab;
          ++pos_;
          --count;
        }
      } else {
        partialTab_ = false;
        ++pos_;
        ++column_;
        --count;
      }
    }
  }

  void advanceTo(std::size_t pos) { advance(static_cast<int>(pos - pos_), false); }

  // Adds the rest of the line from the cursor to `text`, a partly consumed
  // tab given as the spaces that remain of it; returns what was added.
  std::string_view addRest(LeafText& text) {
    if (!partialTab_) {
      std::string_view rest = line_.substr(pos_);
      text.addLine(rest);
      return rest;
    }
    reserveCounted(restCopy_, line_.size());
    restCopy_.assign(static_cast<std::size_t>(kTabStop - column_ % kTabStop), ' ');
    restCopy_ += line_.substr(pos_ + 1);
    text.addCopy(restCopy_);
    return restCopy_;
  }

  char nextChar() const { return blank_ ? '\0' : line_[nextNonspace_]; }

  // --- The open blocks.

  static bool canContain(const OpenBlock& parent, Kind kind) {
    switch (parent.kind) {
      case Kind::kDocument:
      case Kind::kBlockQuote:
      case Kind::kListItem: return kind != Kind::kListItem;
      case Kind::kList: return kind == Kind::kListItem;
      default: return false;
    }
  }

  // Closes the blocks the current line did not continue; done once per line,
  // before the first new block is opened.
  void closeUnmatched() {
    if (unmatchedClosed_) return;
    while (open_.size() > lastMatched_ + 1) closeTop();
    unmatchedClosed_ = true;
  }

  // A new block as the last child of the innermost open block that can hold
  // it, closing the ones that cannot.
  std::int32_t addChild(Kind kind) {
    closeUnmatched();
    while (!canContain(open_.back(), kind)) closeTop();
    // Blocks go out in batches: parsing many, then writing many, keeps the
    // code of each stage in the processor's cache.
    if (open_.size() == 2 && open_[1].kind == Kind::kList && open_[1].marker != ':') {
      noteLooseness(open_[1]);
    }
    if (tree_.size() >= kBatchNodes) endBatch();
    std::int32_t node = tree_.add(kind);
    tree_.append(open_.back().node, node);
    return node;
  }

  // Once the tree holds a batch of nodes: hands out what can go, or keeps
  // the items of a top-level list still tight as records. Once a batch, and
  // kept out of the line loop's inlining.
  [[gnu::noinline]] void endBatch() {
    if (open_.size() == 1) {
      handOutBlocks();
    } else if (open_.size() == 2 && mayHandOutChildren(open_[1])) {
      handOutChildren();
    } else if (open_.size() == 2 && open_[1].kind == Kind::kList && open_[1].marker != ':') {
      compactItems(open_[1]);
    }
  }

  std::int32_t openChild(OpenBlock block) {
    block.node = addChild(block.kind);
    block.startLine = lineNumber_;
    bool nests = block.kind == Kind::kBlockQuote || block.kind == Kind::kListItem;
    block.depth = open_.back().depth + (nests ? 1 : 0);
    open_.push_back(block);
    return block.node;
  }

  // Whether one more level of nesting (a block quote, or a list item with
  // its list) fits below the block at `index`.
  bool roomBelow(std::size_t index) const { return open_[index].depth < kMaxNesting; }


  void closeTop() {
    finalize(open_.back());
    open_.pop_back();
  }

  // Hands out the top-level blocks, all closed, and drops them from the
  // tree. A definition list is held back while it is the last: a term
  // further down may still join it.
  void handOutBlocks() {
    std::int32_t last = tree_.lastChild(0);
    if (last < 0) return;
    const Node& n = tree_[last];
    if (n.kind == Kind::kList && n.value == static_cast<std::uint8_t>(ListKind::kDefinition) &&
        !finished_) {
      return;
    }
    handOutCompactedItems();
    for (std::int32_t block = tree_[0].first; block >= 0; block = tree_[block].next) handOut(block);
    tree_[0].first = -1;
    tree_.truncate(Tree::Mark{1, 0});
  }

  // Hands out the top-level block `block`: the table whose rows are kept
  // as records, a batch of rows at a time.
  void handOut(std::int32_t block) {
    if (recordedTable_ < 0) {
      sink_.block(block);
      return;
    }
    if (block != recordedTable_ && !(tree_[block].kind == Kind::kFigure && tree_[block].first == recordedTable_)) {
      sink_.block(block);
      return;
    }
    // The head first, the body out of the way; then the rows kept, the body
    // entered with the first batch; then the rows in the tree, the rest of
    // the table and of its figure.
    std::int32_t table = recordedTable_;
    std::int32_t head = tree_[table].first;
    std::int32_t body = tree_[head].next;
    std::int32_t inTree = tree_[body].first;
    std::int32_t path[3];
    std::size_t depth = 0;
    if (block != table) path[depth++] = block;
    path[depth++] = table;
    tree_[head].next = -1;
    tree_[head].prev = head;
    sink_.children(std::span(path, depth));
    tree_[table].first = body;
    tree_[body].prev = body;
    path[depth++] = body;
    Tree::Mark mark = tree_.mark();
    std::size_t line = recordedRows_.start;
    auto padded = recordedRows_.padded.begin();
    for (std::size_t row = 0; row < recordedRows_.count;) {
      tree_[body].first = -1;
      for (; row < recordedRows_.count && static_cast<std::size_t>(tree_.size()) - mark.nodes < kBatchNodes;
           ++row) {
        std::size_t end = text_.find_first_of("\r\n", line);
        if (end == kNone) end = text_.size();
        std::size_t cells = recordedRows_.aligns.size();
        if (padded != recordedRows_.padded.end() && padded->row == row) cells = (padded++)->cells;
        splitRow(text_.substr(line, end - line), recordedRows_.cells);
        addRowCells(body, recordedRows_.cells, false, cells, recordedRows_.aligns);
        line = end + (text_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
      }
      sink_.children(std::span(path, depth));
      tree_.truncate(mark);
    }
    tree_[body].first = inTree;
    recordedTable_ = -1;
    releaseCounted(recordedRows_.padded);
    sink_.block(block);
  }

  // Before a new item of the top-level list `b`: whether the items so far
  // (each with a next one now) show the list loose, as decideTightness()
  // would find it at the end.
  void noteLooseness(OpenBlock& b) {
    std::int32_t item = b.lastItemSeen < 0 ? tree_[b.node].first : tree_[b.lastItemSeen].next;
    for (; item >= 0 && !b.loose; item = tree_[item].next) {
      b.lastItemSeen = item;
      if (tree_[item].flags & kLastLineBlank) b.loose = true;
      for (std::int32_t sub = tree_[item].first; sub >= 0 && !b.loose; sub = tree_[sub].next) {
        if (endsWithBlankLine(sub)) b.loose = true;
      }
    }
  }

  // Whether the children of the open top-level block `b` can go out now:
  // their markup must not depend on what follows (a list's looseness), and
  // a definition list among them must not be the last (a term may join it).
  bool mayHandOutChildren(const OpenBlock& b) const {
    if (b.kind != Kind::kBlockQuote && !(b.kind == Kind::kList && b.marker != ':' && b.loose)) {
      return false;
    }
    std::int32_t last = tree_.lastChild(b.node);
    return last < 0 || !(tree_[last].kind == Kind::kList &&
                         tree_[last].value == static_cast<std::uint8_t>(ListKind::kDefinition));
  }

  // Hands out the top-level blocks before the open one, then the open
  // one's children, all complete, and keeps only the open block, moved to
  // the tree's first place.
  void handOutChildren() {
    handOutCompactedItems();
    std::int32_t container = open_[1].node;
    for (std::int32_t block = tree_[0].first; block != container; block = tree_[block].next) handOut(block);
    sink_.children(std::span(&container, 1));
    keepOnlyOpenBlock();
  }

  // Drops every node but the open top-level block, which is kept with no
  // children at the tree's first place.
  void keepOnlyOpenBlock() {
    std::int32_t container = open_[1].node;
    Node kept = tree_[container];
    tree_.truncate(Tree::Mark{1, 0});
    std::int32_t moved = tree_.add(kept.kind);
    kept.parent = 0;
    kept.first = -1;
    kept.prev = moved;  // the only child, and so the last
    kept.next = -1;
    tree_[moved] = kept;
    tree_[0].first = moved;
    open_[1].node = moved;
    open_[1].lastItemSeen = -1;
  }

  // A top-level list that is still tight (b.loose is false) cannot go out
  // before it closes: its last items may yet show it loose, and that
  // changes how every item is written. Its items, all closed here and
  // looked at by noteLooseness(), are kept as records, a few bytes a node.
  void compactItems(OpenBlock& b) {
    // Records kept from an earlier list go out with it; this list's own
    // (it is then the first block) wait for it to close.
    if (tree_[0].first != b.node) handOutCompactedItems();
    for (std::int32_t block = tree_[0].first; block != b.node; block = tree_[block].next) handOut(block);
    // Reading ahead writes nothing: it drops the items.
    if (!readsAhead_) {
      for (std::int32_t item = tree_[b.node].first; item >= 0; item = tree_[item].next) {
        compactedItems_.add(tree_, item);
      }
    }
    keepOnlyOpenBlock();
  }

  // Gives the items kept as records back to their list, the first
  // top-level block, and hands them out as its first children, a batch of
  // nodes at a time; the items still in the tree follow them.
  void handOutCompactedItems() {
    if (compactedItems_.empty()) return;
    std::int32_t list = tree_[0].first;
    std::int32_t inTree = tree_[list].first;
    Tree::Mark mark = tree_.mark();
    for (;;) {
      tree_[list].first = -1;
      if (!compactedItems_.takeInto(tree_, list, kBatchNodes)) break;
      sink_.children(std::span(&list, 1));
      tree_.truncate(mark);
    }
    tree_[list].first = inTree;
    compactedItems_.clear();
  }

  // A top-level table keeps its rows so far as records when the tree holds
  // a batch: as its rows are the lines of the source that follow its
  // delimiter row, where the first of them starts and how many they are,
  // and the number of cells of any row not as wide as the table. It
  // cannot go out before it ends, as a caption after it makes it a figure.
  // The blocks before it go out, and stay in the tree unlinked until it
  // does.
  void recordRows() {
    std::int32_t table = open_[1].node;
    if (recordedTable_ != table) {
      handOutCompactedItems();
      for (std::int32_t block = tree_[0].first; block != table; block = tree_[block].next) handOut(block);
      tree_[0].first = table;
      tree_[table].prev = table;
      recordedTable_ = table;
      recordedRows_.aligns = aligns_;
      recordedRows_.start = tree_[tree_[tableBody_].first].text.offset;
      recordedRows_.count = 0;
    }
    for (std::int32_t row = tree_[tableBody_].first; row >= 0; row = tree_[row].next) {
      std::uint32_t cells = 0;
      for (std::int32_t cell = tree_[row].first; cell >= 0; cell = tree_[cell].next) ++cells;
      if (cells != aligns_.size()) {
        budgeted(recordedRows_.padded).push_back(PaddedRow{recordedRows_.count, cells});
      }
      ++recordedRows_.count;
    }
    tree_[tableBody_].first = -1;
    tree_.truncate(tableRows_);
  }

  // Reads the reference definitions at the start of the open paragraph's
  // `content` into the map; returns the bytes they take. Where reading
  // ahead has read them already, they are skipped unread.
  std::size_t definitionsAtStart(std::string_view content) {
    if (references_.empty()) return 0;
    const std::size_t at = paragraph_.sourceOffset();
    if (at != kNone && readAhead_ != nullptr) {
      if (std::optional<std::size_t> known = readAhead_->definitionsAt(at)) return *known;
    }
    std::size_t length = parseReferenceDefinitions(content, references_);
    // A paragraph too far into the text to note is read again.
    if (at <= UINT32_MAX && length > 0 && readRuns_ != nullptr) {
      budgeted(*readRuns_).push_back(DefinitionRun{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length)});
    }
    return length;
  }

  // --- One line.

  void processLine(std::string_view line) {
    ++lineNumber_;
    line_ = line;
    pos_ = 0;
    column_ = 0;
    nonspaceKnown_ = false;
    partialTab_ = false;
    unmatchedClosed_ = false;
    tooDeep_ = false;
    lastMatched_ = 0;
    for (std::size_t i = matchListsOverSpaces(); i < open_.size(); ++i) {
      Match m = matchContinuation(open_[i]);
      if (m == Match::kLineDone) return;
      if (m == Match::kNo) break;
      lastMatched_ = i;
    }
    bool allMatched = lastMatched_ + 1 == open_.size();
    bool tipIsParagraph = open_.back().kind == Kind::kParagraph;

    std::size_t cont = lastMatched_;
    bool opened = false;
    for (;;) {
      Kind ck = open_[cont].kind;
      if (ck == Kind::kCodeBlock || ck == Kind::kHtmlBlock) break;
      findNextNonspace();
      bool indented = indent_ >= 4;
      bool inParagraph = ck == Kind::kParagraph;
      char c = nextChar();
      if (!indented && c == '>') {
        if (!roomBelow(cont)) return;  // content deeper than the limit is dropped
        advanceTo(nextNonspace_ + 1);
        if (pos_ < line_.size() && isSpaceOrTab(line_[pos_])) advance(1, true);
        openChild(OpenBlock{0, Kind::kBlockQuote});
        cont = open_.size() - 1;
        opened = true;
        continue;
      }
      if (!indented && (c == '#' || c == '.') && atxHeading()) return endLine();
      if (!indented && (c == '`' || c == '~') && openFence()) return endLine();
      if (!indented && !inParagraph && c == '<') {
        int kind = htmlBlockStart(line_.substr(nextNonspace_));
        if (kind != 0) {
          openChild(OpenBlock{0, Kind::kHtmlBlock, 0, 0, 0, 0, 0, kind});
          opened = true;
          break;
        }
      }
      if (!indented && inParagraph && (c == '=' || c == '-') && setextHeading()) return endLine();
      if (!indented && (c == '*' || c == '-' || c == '_') && thematicBreak()) return endLine();
      if (!indented && c == ':' && definition(cont)) {
        opened = true;
        continue;
      }
      if (tooDeep_) return;
      // A delimiter row begins with its pipe or its first cell's ':' or '-':
      // the first byte sets most paragraph lines aside.
      bool mayBeDelimiterRow = (c == '|') | (c == ':') | (c == '-');
      if (!indented && inParagraph && mayBeDelimiterRow && tableStart()) return endLine();
      // Lists interrupt no paragraph but that of a list item (a sub-list).
      bool listMayStart = !inParagraph || open_[cont - 1].kind == Kind::kListItem;
      if ((!indented || ck == Kind::kList) && listMayStart && listItem(cont)) {
        opened = true;
        continue;
      }
      if (tooDeep_) return;
      if (indented && !tipIsParagraph && !blank_) {
        advance(kTabStop, true);
        openChild(OpenBlock{0, Kind::kCodeBlock});
        opened = true;
      }
      break;
    }

    findNextNonspace();
    if (!opened && !allMatched && !blank_ && tipIsParagraph) {
      addParagraphLine();  // a lazy continuation line
      return;
    }
    closeUnmatched();
    markBlankLine();
    addText();
  }

  // Matches the lists and items that open the stack of blocks while the
  // line's leading spaces cover each item's content indent: most of the
  // work on a deeply nested line, done here in one tight pass. The cursor is
  // at the line's start. Returns the first open block left to
  // matchContinuation, which takes a short stack whole at less cost.
  std::size_t matchListsOverSpaces() {
    static constexpr std::size_t kDeepStack = 6;
    std::size_t i = 1;
    if (open_.size() < kDeepStack) return i;
    findNextNonspace();
    if (tabBeforeNonspace_) return i;  // columns and bytes part ways
    std::size_t pos = 0;
    for (; i < open_.size(); ++i) {
      const OpenBlock& b = open_[i];
      if (b.kind == Kind::kListItem) {
        auto indent = static_cast<std::size_t>(b.contentIndent);
        if (nextNonspace_ - pos < indent) break;
        pos += indent;
      } else if (b.kind != Kind::kList) {
        break;
      }
    }
    // Over spaces alone a column is a byte.
    pos_ = pos;
    column_ = static_cast<int>(pos);
    indent_ = nonspaceColumn_ - column_;
    lastMatched_ = i - 1;
    return i;
  }

  Match matchContinuation(OpenBlock& b) {
    if (b.kind == Kind::kList) return Match::kYes;  // its items decide
    findNextNonspace();
    switch (b.kind) {
      case Kind::kBlockQuote:
        if (indent_ > 3 || nextChar() != '>') return Match::kNo;
        advance(indent_ + 1, true);
        if (pos_ < line_.size() && isSpaceOrTab(line_[pos_])) advance(1, true);
        return Match::kYes;
      case Kind::kListItem:
        if (indent_ >= b.contentIndent) {
          advance(b.contentIndent, true);
          return Match::kYes;
        }
        if (blank_ && tree_[b.node].first >= 0) {
          advanceTo(nextNonspace_);
          return Match::kYes;
        }
        return Match::kNo;
      case Kind::kCodeBlock:
        if (b.fenceChar != 0) {
          if (indent_ <= 3 && isClosingFence(b)) {
            closeTop();
            endLine();
            return Match::kLineDone;
          }
          for (int i = 0; i < b.fenceIndent && pos_ < line_.size() && line_[pos_] == ' '; ++i) {
            advance(1, true);
          }
          return Match::kYes;
        }
        if (indent_ >= kTabStop) {
          advance(kTabStop, true);
          return Match::kYes;
        }
        if (blank_) {
          advanceTo(nextNonspace_);
          return Match::kYes;
        }
        return Match::kNo;
      case Kind::kHtmlBlock:
        return blank_ && (b.htmlKind >= 6 || b.htmlEnded) ? Match::kNo : Match::kYes;
      case Kind::kParagraph:
      case Kind::kTable: return blank_ ? Match::kNo : Match::kYes;
      default: return Match::kNo;
    }
  }

  bool isClosingFence(const OpenBlock& b) const {
    std::size_t i = nextNonspace_;
    while (i < line_.size() && line_[i] == b.fenceChar) ++i;
    return static_cast<int>(i - nextNonspace_) >= b.fenceLength &&
           isBlankText(line_.substr(i));
  }

  // Keeps track of which blocks end with a blank line, for telling tight
  // lists from loose ones.
  void markBlankLine() {
    const OpenBlock& b = open_.back();
    const Node& node = tree_[b.node];
    std::int32_t last = tree_.lastChild(b.node);
    if (blank_ && last >= 0) tree_[last].flags |= kLastLineBlank;
    bool lastLineBlank = blank_ && b.kind != Kind::kBlockQuote &&
                         !(b.kind == Kind::kCodeBlock && b.fenceChar != 0) &&
                         !(b.kind == Kind::kListItem && node.first < 0 && b.startLine == lineNumber_);
    setLastLineBlank(b.node, lastLineBlank);
    for (std::size_t i = maybeBlankFrom_; i + 1 < open_.size(); ++i) {
      setLastLineBlank(open_[i].node, false);
    }
    maybeBlankFrom_ = open_.size() - 1;
  }

  // The end of a line that made a block of its own (heading, rule, fence).
  void endLine() {
    for (std::size_t i = maybeBlankFrom_; i < open_.size(); ++i) {
      setLastLineBlank(open_[i].node, false);
    }
    maybeBlankFrom_ = open_.size();
  }

  void setLastLineBlank(std::int32_t node, bool blank) {
    if (blank) {
      tree_[node].flags |= kLastLineBlank;
    } else {
      tree_[node].flags &= static_cast<std::uint8_t>(~kLastLineBlank);
    }
  }

  void addText() {
    OpenBlock& b = open_.back();
    switch (b.kind) {
      case Kind::kCodeBlock: addRest(leafText_); return;
      case Kind::kHtmlBlock: {
        std::string_view line = addRest(leafText_);
        if (b.htmlKind <= 5 && !b.htmlEnded) b.htmlEnded = htmlBlockEndMarker(b.htmlKind, line);
        return;
      }
      case Kind::kParagraph: addParagraphLine(); return;
      case Kind::kTable: addTableLine(); return;
      default:
        if (blank_) return;
        openChild(OpenBlock{0, Kind::kParagraph});
        paragraphLine_ = lineStart_;
        addParagraphLine();
    }
  }

  void addParagraphLine() { paragraph_.addLine(line_.substr(nextNonspace_)); }

  // --- Block starts. Each returns false, changing nothing, when the line
  // does not start its block.

  bool atxHeading() {
    std::size_t i = nextNonspace_;
    bool special = false;
    if (line_[i] == '.') {
      special = true;
      ++i;
      if (i >= line_.size() || line_[i] != '#') return false;
    }
    std::size_t marks = i;
    while (i < line_.size() && line_[i] == '#') ++i;
    int level = static_cast<int>(i - marks);
    if ((special && level != 1) || level > 6) return false;
    if (i >= line_.size() || !isSpaceOrTab(line_[i])) return false;

    std::string_view id;
    // The length spelled out: substr's default one made the compiler call
    // an out-of-line copy of it for every heading.
    std::string_view content = atxHeadingText(line_.substr(i, line_.size() - i), id);
    std::int32_t node = addChild(Kind::kHeading);
    tree_[node].value = static_cast<std::uint8_t>(level);
    if (special) tree_[node].flags |= kSpecial;
    // The id is kept as where its text can be read again.
    setHeading(node, content, id, static_cast<std::size_t>(line_.data() + i - text_.data()));
    return true;
  }

  // Gives a heading its raw content and its id; `atxRest` is where the
  // line of an ATX heading goes on after its marks.
  void setHeading(std::int32_t node, std::string_view content, std::string_view explicitId,
                  std::size_t atxRest = HeadingIds::kElsewhere) {
    tree_[node].text = tree_.refer(content);
    if (ids_ == nullptr) return;  // reading ahead gives no ids
    if (explicitId.empty()) {
      reserveCounted(idScratch_, 2 * content.size());
      ids_->claimAutomatic(content, idScratch_, atxRest);
      tree_[node].attr = tree_.store(idScratch_);
    } else {
      tree_[node].attr = tree_.refer(explicitId);
      tree_[node].flags |= kExplicitId;
    }
  }

  bool setextHeading() {
    std::string_view rest = trimTrailing(line_.substr(nextNonspace_));
    char c = rest.front();
    if (rest.find_first_not_of(c) != kNone) return false;
    if (!takeDefinitionsFromParagraph()) return false;
    std::string_view id;
    std::string_view content = trim(splitExplicitId(trimTrailing(paragraph_.view()), id));
    std::int32_t node = open_.back().node;
    tree_[node].kind = Kind::kHeading;
    tree_[node].value = c == '=' ? 1 : 2;
    setHeading(node, content, id);
    paragraph_.clear();
    open_.pop_back();
    return true;
  }

  // Moves the reference definitions at the start of the open paragraph into
  // the map; false when nothing else is left of it.
  bool takeDefinitionsFromParagraph() {
    std::size_t used = definitionsAtStart(paragraph_.view());
    if (used > 0) paragraph_.dropFront(used);
    return !isBlankText(trimTrailing(paragraph_.view()));
  }

  bool thematicBreak() {
    char c = line_[nextNonspace_];
    // A line such as "- - - ... x" is tried once for each of its list
    // markers: the byte that spoils it is remembered, and the later tries
    // before it fail at once.
    if (lineNumber_ == spoiledLine_ && c == spoiledFor_ && nextNonspace_ < spoiledAt_) return false;
    int count = 0;
    for (std::size_t i = nextNonspace_; i < line_.size(); ++i) {
      if (line_[i] == c) {
        ++count;
      } else if (!isSpaceOrTab(line_[i])) {
        spoiledLine_ = lineNumber_;
        spoiledFor_ = c;
        spoiledAt_ = i;
        return false;
      }
    }
    if (count < 3) return false;
    addChild(Kind::kThematicBreak);
    return true;
  }

  bool openFence() {
    char c = line_[nextNonspace_];
    std::size_t i = nextNonspace_;
    while (i < line_.size() && line_[i] == c) ++i;
    int length = static_cast<int>(i - nextNonspace_);
    if (length < 3) return false;
    std::string_view info = trim(line_.substr(i));
    if (c == '`' && info.find('`') != kNone) return false;
    OpenBlock block{0, Kind::kCodeBlock};
    block.fenceChar = c;
    block.fenceLength = length;
    block.fenceIndent = indent_;
    std::int32_t node = openChild(block);
    tree_[node].attr = tree_.refer(info);
    return true;
  }

  // The width of the marker's padding: the white space after a marker of
  // `width` characters ending at the cursor, 1 when there is none, too much
  // (content then starts as indented code) or nothing else on the line.
  int markerPadding(int width) {
    std::size_t savedPos = pos_;
    int savedColumn = column_;
    bool savedPartial = partialTab_;
    while (column_ - savedColumn <= 5 && pos_ < line_.size() && isSpaceOrTab(line_[pos_])) {
      advance(1, true);
    }
    int spaces = column_ - savedColumn;
    if (spaces >= 5 || spaces < 1 || pos_ == line_.size()) {
      pos_ = savedPos;
      column_ = savedColumn;
      partialTab_ = savedPartial;
      if (spaces > 0) advance(1, true);
      return width + 1;
    }
    return width + spaces;
  }

  bool listItem(std::size_t& cont) {
    if (blank_) return false;
    std::size_t i = nextNonspace_;
    char c = line_[i];
    ListKind kind = ListKind::kBullet;
    char marker = c;
    if (c == '*' || c == '+' || c == '-') {
      ++i;
    } else {
      while (i < line_.size() && i - nextNonspace_ < 10 && line_[i] >= '0' && line_[i] <= '9') ++i;
      std::size_t digits = i - nextNonspace_;
      if (digits == 0 || digits > 9 || i >= line_.size() || (line_[i] != '.' && line_[i] != ')')) {
        return false;
      }
      kind = ListKind::kOrdered;
      marker = line_[i];
      ++i;
    }
    if (i < line_.size() && !isSpaceOrTab(line_[i])) return false;
    bool continues = open_[cont].kind == Kind::kList && open_[cont].marker == marker;
    if (!roomBelow(cont)) {
      tooDeep_ = true;
      return false;
    }

    int markerIndent = indent_;
    advanceTo(i);
    int padding = markerPadding(static_cast<int>(i - nextNonspace_));
    if (!continues) {
      OpenBlock list{0, Kind::kList};
      list.marker = marker;
      std::int32_t node = openChild(list);
      tree_[node].value = static_cast<std::uint8_t>(kind);
    }
    openItem(ItemKind::kItem, markerIndent + padding);
    cont = open_.size() - 1;
    return true;
  }

  void openItem(ItemKind kind, int contentIndent) {
    OpenBlock item{0, Kind::kListItem};
    item.contentIndent = contentIndent;
    std::int32_t node = openChild(item);
    tree_[node].value = static_cast<std::uint8_t>(kind);
  }

  // ": definition". After a paragraph, its last line becomes the term; in an
  // open definition list, another definition of the last term.
  bool definition(std::size_t& cont) {
    std::size_t i = nextNonspace_ + 1;
    if (i >= line_.size() || !isSpaceOrTab(line_[i])) return false;
    bool afterParagraph = open_[cont].kind == Kind::kParagraph;
    bool inList = open_[cont].kind == Kind::kList && open_[cont].marker == ':';
    if (!afterParagraph && !inList) return false;
    if (!roomBelow(afterParagraph ? cont - 1 : cont)) {
      tooDeep_ = true;
      return false;
    }
    if (afterParagraph) {
      if (!takeDefinitionsFromParagraph()) return false;
      // The term as it stands in the source, or copied when the paragraph
      // is a copy, which splitting it off drops.
      std::string_view term = trim(paragraph_.view().substr(paragraph_.lastLineStart()));
      std::string copy;
      if (paragraph_.sourceOffset() == kNone) term = copy.assign(term);
      Held held(copy.capacity());
      bool termOnly = splitOffLastLine();
      std::int32_t parent = open_.back().node;
      std::int32_t previous = tree_.lastChild(parent);
      if (termOnly && previous >= 0 && tree_[previous].kind == Kind::kList &&
          tree_[previous].value == static_cast<std::uint8_t>(ListKind::kDefinition)) {
        // Another term of the list just before, after a blank line.
        OpenBlock list{previous, Kind::kList};
        list.marker = ':';
        list.startLine = lineNumber_;
        list.depth = open_.back().depth;
        open_.push_back(list);
        // A closed list may have been marked as ending in a blank line.
        if (maybeBlankFrom_ > open_.size() - 1) maybeBlankFrom_ = open_.size() - 1;
      } else {
        OpenBlock list{0, Kind::kList};
        list.marker = ':';
        std::int32_t node = openChild(list);
        tree_[node].value = static_cast<std::uint8_t>(ListKind::kDefinition);
      }
      std::int32_t item = tree_.add(Kind::kListItem);
      tree_[item].value = static_cast<std::uint8_t>(ItemKind::kTerm);
      tree_.append(open_.back().node, item);
      std::int32_t paragraph = tree_.add(Kind::kParagraph);
      tree_.append(item, paragraph);
      tree_[paragraph].text = tree_.refer(term);
    }
    int markerIndent = indent_;
    advanceTo(nextNonspace_ + 1);
    openItem(ItemKind::kDefinition, markerIndent + markerPadding(1));
    cont = open_.size() - 1;
    return true;
  }

  // Ends the open paragraph before its last line, which the caller takes
  // over. Returns true when that line was all of the paragraph (which then
  // disappears).
  bool splitOffLastLine() {
    std::int32_t paragraph = open_.back().node;
    bool only = paragraph_.lastLineStart() == 0;
    if (only) {
      tree_.remove(paragraph);
      paragraph_.clear();
      open_.pop_back();
    } else {
      paragraph_.truncate(paragraph_.lastLineStart());
      closeTop();
    }
    return only;
  }

  bool tableStart() {
    std::vector<Align> aligns;
    if (!parseDelimiterRow(trimTrailing(line_.substr(nextNonspace_)), aligns, cells_)) return false;
    if (!takeDefinitionsFromParagraph()) return false;
    std::string header(paragraph_.view().substr(paragraph_.lastLineStart()));
    Held held(header.capacity());
    splitRow(header, cells_);
    if (cells_.size() != aligns.size()) return false;
    splitOffLastLine();
    aligns_ = std::move(aligns);
    std::int32_t table = openChild(OpenBlock{0, Kind::kTable});
    std::int32_t head = tree_.add(Kind::kTableHead);
    tree_.append(table, head);
    addRow(head, cells_, true);
    tableBody_ = tree_.add(Kind::kTableBody);
    tree_.append(table, tableBody_);
    tableRows_ = tree_.mark();
    return true;
  }

  // A row of as many cells as the table has columns: extra cells are
  // dropped, missing ones added empty. The empty cells added over the whole
  // document are limited to the size of the input, so that a wide header
  // over many short rows cannot make the output grow with the square of
  // the input; past the limit, short rows stay short. Returns the row.
  std::int32_t addRow(std::int32_t section, const std::vector<std::string_view>& cells, bool header) {
    std::size_t count = std::min(cells.size(), aligns_.size());
    if (count < aligns_.size()) {
      // Counted the first time a row needs one: most texts never do.
      if (emptyCellBudget_ == kUncounted) emptyCellBudget_ = sizeWithNewlines(text_);
      std::size_t padding = std::min(aligns_.size() - count, emptyCellBudget_);
      emptyCellBudget_ -= padding;
      count += padding;
    }
    return addRowCells(section, cells, header, count, aligns_);
  }

  // A row of `count` cells, the first of them from `cells`.
  std::int32_t addRowCells(std::int32_t section, const std::vector<std::string_view>& cells, bool header,
                           std::size_t count, const std::vector<Align>& aligns) {
    std::int32_t row = tree_.add(Kind::kTableRow);
    tree_.append(section, row);
    for (std::size_t i = 0; i < count; ++i) {
      std::int32_t cell = tree_.add(Kind::kTableCell);
      tree_.append(row, cell);
      tree_[cell].value = static_cast<std::uint8_t>(aligns[i]);
      if (header) tree_[cell].flags |= kHeaderCell;
      if (i < cells.size()) tree_[cell].text = tree_.refer(cells[i]);
    }
    return row;
  }

  // A body row, or the caption line that ends the table.
  void addTableLine() {
    std::string_view line = line_.substr(nextNonspace_);
    constexpr std::string_view kCaption = "Table: ";
    if (line.substr(0, kCaption.size()) != kCaption) {
      // Reading ahead looks for definitions only: rows cannot hold one.
      if (readsAhead_) return;
      splitRow(line, cells_);
      std::int32_t row = addRow(tableBody_, cells_, false);
      // The whole line, as recordRows() reads the lines again from there.
      tree_[row].text = Span{static_cast<std::uint32_t>(line_.data() - text_.data()),
                             static_cast<std::uint32_t>(line_.size())};
      if (tree_.size() >= kBatchNodes && open_.size() == 2) recordRows();
      return;
    }
    std::int32_t table = open_.back().node;
    std::int32_t figure = tree_.add(Kind::kFigure);
    tree_.insertAfter(table, figure);
    tree_.remove(table);
    tree_.append(figure, table);
    std::string_view id;
    std::string_view caption = splitExplicitId(trimTrailing(line.substr(kCaption.size())), id);
    if (!id.empty()) tree_[figure].attr = tree_.refer(id);
    std::int32_t node = tree_.add(Kind::kCaption);
    tree_.append(figure, node);
    tree_[node].text = tree_.refer(caption);
    open_.back().node = figure;
    closeTop();
  }

  // --- Closing.

  void finalize(const OpenBlock& b) {
    Node& node = tree_[b.node];
    switch (b.kind) {
      case Kind::kParagraph: {
        std::size_t used = definitionsAtStart(paragraph_.view());
        std::string_view content = trimTrailing(paragraph_.view().substr(used));
        if (content.empty()) {
          tree_.remove(b.node);
        } else {
          node.text = paragraph_.span(tree_, used, content.size());
        }
        paragraph_.clear();
        break;
      }
      case Kind::kCodeBlock:
        if (b.fenceChar == 0) dropTrailingBlankLines();
        tree_[b.node].text = leafText_.span(tree_, 0, leafText_.size());
        break;
      case Kind::kHtmlBlock:
        tree_[b.node].text = leafText_.span(tree_, 0, trimTrailing(leafText_.view()).size());
        break;
      case Kind::kList:
      // A top-level list shown loose may have handed out the items that
      // showed it.
      if (!b.loose) decideTightness(b.node);
      break;
      default: break;
    }
    if (b.kind == Kind::kCodeBlock || b.kind == Kind::kHtmlBlock) leafText_.clear();
  }

  void dropTrailingBlankLines() {
    std::string_view text = leafText_.view();
    while (!text.empty()) {
      std::size_t start = text.rfind('\n', text.size() - 2);
      start = start == std::string::npos || text.size() < 2 ? 0 : start + 1;
      if (!isBlankText(text.substr(start, text.size() - 1 - start))) break;
      text = text.substr(0, start);
    }
    leafText_.truncate(text.size());
  }

  bool endsWithBlankLine(std::int32_t node) const {
    while (node >= 0) {
      const Node& n = tree_[node];
      if (n.flags & kLastLineBlank) return true;
      if (n.kind != Kind::kList && n.kind != Kind::kListItem) return false;
      node = tree_.lastChild(node);
    }
    return false;
  }

  // A list is loose when an item is followed by a blank line before the
  // next item, or when two blocks of an item have a blank line between them.
  void decideTightness(std::int32_t list) {
    bool tight = true;
    for (std::int32_t item = tree_[list].first; item >= 0 && tight; item = tree_[item].next) {
      bool hasNext = tree_[item].next >= 0;
      if ((tree_[item].flags & kLastLineBlank) && hasNext) tight = false;
      for (std::int32_t sub = tree_[item].first; sub >= 0 && tight; sub = tree_[sub].next) {
        if ((hasNext || tree_[sub].next >= 0) && endsWithBlankLine(sub)) tight = false;
      }
    }
    if (tight) {
      tree_[list].flags |= kTight;
    } else {
      tree_[list].flags &= static_cast<std::uint8_t>(~kTight);
    }
  }

  Tree& tree_;
  ReferenceMap& references_;
  HeadingIds* ids_;
  const bool readsAhead_;
  // Main parser: what has read ahead of it. Reading ahead: where the
  // definitions it reads are noted.
  const ReadAheadRuns* readAhead_ = nullptr;
  std::vector<DefinitionRun>* readRuns_ = nullptr;
  BlockSink& sink_;
  bool finished_ = false;    // the whole text is read
  bool hasReturns_ = false;  // "\r" ends some lines
  std::size_t lineStart_ = 0;      // of the line being read, or the last one read
  std::size_t nextLine_ = 0;       // where the next line starts
  std::size_t lastClean_ = 0;      // the last line start with no block open
  std::size_t paragraphLine_ = 0;  // where the line that opened the open paragraph starts
  std::string idScratch_;
  std::vector<OpenBlock> open_;
  // The first items of the open or last top-level list, kept as records by
  // compactItems() until they are handed out.
  BlockRecords compactedItems_;
  // The rows of a top-level table kept as records by recordRows() until it
  // is handed out.
  struct PaddedRow {
    std::size_t row;
    std::size_t cells;
  };
  struct RecordedRows {
    std::size_t start;  // where the line of the first starts
    std::size_t count;
    std::vector<PaddedRow> padded;
    std::vector<Align> aligns;  // of the table's columns
    std::vector<std::string_view> cells;  // of the row being given back
  };
  RecordedRows recordedRows_;
  std::int32_t recordedTable_ = -1;
  Tree::Mark tableRows_{};  // the tree before the rows of the open table
  LeafText paragraph_{true};
  LeafText leafText_{false};  // lines of the open code or HTML block
  std::string restCopy_;  // a line that starts within a tab
  std::vector<Align> aligns_;  // of the open table
  // The cells of the row being read; a table handed out meanwhile (as the
  // next one starts) uses its own.
  std::vector<std::string_view> cells_;
  // The empty cells that rows may still be padded with: as many as the
  // bytes of the text with plain newlines, which keeps the output linear in
  // the text.
  static constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);
  std::size_t emptyCellBudget_ = kUncounted;
  std::string_view text_;
  std::int32_t tableBody_ = -1;

  std::string_view line_;
  std::size_t pos_ = 0;
  int column_ = 0;
  bool partialTab_ = false;
  std::size_t nextNonspace_ = 0;
  int nonspaceColumn_ = 0;
  bool nonspaceKnown_ = false;  // nextNonspace_ holds for this line
  bool tabBeforeNonspace_ = false;  // a tab lies between the cursor and it
  int indent_ = 0;
  bool blank_ = false;
  int lineNumber_ = 0;
  std::size_t lastMatched_ = 0;
  bool unmatchedClosed_ = false;
  bool tooDeep_ = false;  // the line would nest deeper than the limit
  // The open blocks before this index are known not to be marked as ending
  // in a blank line: only the innermost of a line is marked, and a new block
  // starts unmarked.
  std::size_t maybeBlankFrom_ = 0;
  // Where the line numbered spoiledLine_ holds a byte other than white
  // space and spoiledFor_, which keeps it from being a thematic break.
  int spoiledLine_ = 0;
  char spoiledFor_ = 0;
  std::size_t spoiledAt_ = 0;
};

// Drops what it is handed: the blocks of a parser that reads ahead.
class IgnoreBlocks : public BlockSink {
 public:
  void block(std::int32_t) override {}
  void children(std::span<const std::int32_t>) override {}
};

// Reads ahead for the map's lookups while `main` parses the text: with a
// parser of its own, started at the last line before which `main` had
// ended every block (parsing on from there as `main` will), kept for the
// next lookup while it is ahead of `main`.
class ReaderAhead : public ReadAhead, public ReadAheadRuns {
 public:
  ReaderAhead(std::string_view text, ReferenceMap& references, const BlockParser& main)
      : text_(text), references_(references), main_(main) {}

  void readTo(std::size_t position) override {
    if (main_.covered() >= position) return;
    if (ahead_ != nullptr && ahead_->parser.covered() >= position) return;
    if (ahead_ == nullptr || ahead_->parser.nextLine() < main_.lastClean()) {
      ahead_.reset();
      runs_.clear();
      // Room for a run at each definition the text may hold, once.
      reserveCounted(runs_, references_.mostDefinitions());
      from_ = main_.lastClean();
      ahead_ = std::make_unique<Ahead>(text_, references_);
      ahead_->parser.noteRuns(&runs_);
      ahead_->parser.start(text_, from_, main_.hasReturns());
    }
    ahead_->parser.readTo(position);
  }

  std::optional<std::size_t> definitionsAt(std::size_t offset) const override {
    if (ahead_ == nullptr || offset < from_ || offset >= ahead_->parser.covered()) return std::nullopt;
    if (offset > UINT32_MAX) return std::nullopt;
    auto run = std::lower_bound(runs_.begin(), runs_.end(), offset,
                                [](const DefinitionRun& r, std::size_t at) { return r.offset < at; });
    return run != runs_.end() && run->offset == offset ? run->length : 0;
  }

 private:
  struct Ahead {
    Ahead(std::string_view text, ReferenceMap& references) : tree(text), parser(tree, references, nullptr, ignore) {}
    Tree tree;
    IgnoreBlocks ignore;
    BlockParser parser;
  };

  std::string_view text_;
  ReferenceMap& references_;
  const BlockParser& main_;
  std::unique_ptr<Ahead> ahead_;
  std::size_t from_ = 0;  // where ahead_ started
  // The paragraphs that ahead_ found definitions at, in the order of the text.
  std::vector<DefinitionRun> runs_;
};

}  // namespace

void parseBlocks(std::string_view text, Tree& tree, ReferenceMap& references, HeadingIds& ids, BlockSink& sink) {
  BlockParser parser(tree, references, &ids, sink);
  ReaderAhead readerAhead(text, references, parser);
  parser.takeReadAhead(&readerAhead);
  // Lookups after the text is read find every definition without it.
  struct Lend {
    ReferenceMap& map;
    ~Lend() { map.setReadAhead(nullptr); }
  } lend{references};
  references.setReadAhead(&readerAhead);
  parser.parse(text);
}

}  // namespace markdown
