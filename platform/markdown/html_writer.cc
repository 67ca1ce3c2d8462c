#include "platform/markdown/html_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/markdown/block_parser.h"
#include "platform/markdown/byte_set.h"
#include "platform/markdown/entities.h"
#include "platform/markdown/heading_ids.h"
#include "platform/markdown/html_out.h"
#include "platform/markdown/link_syntax.h"
#include "platform/markdown/memory_budget.h"
#include "platform/markdown/smart_punctuation.h"

namespace markdown {

namespace {

using namespace std::string_view_literals;

// For each byte, the index of its replacement in kEscapes, or 0.
constexpr std::array<std::uint8_t, 256> kEscapeIndex = [] {
  std::array<std::uint8_t, 256> t{};
  t['&'] = 1;
  t['<'] = 2;
  t['>'] = 3;
  t['"'] = 4;
  return t;
}();
constexpr std::string_view kEscapes[] = {"", "&amp;", "&lt;", "&gt;", "&quot;"};

void appendEscaped(HtmlOut& out, std::string_view text) {
  const char* run = text.data();
  const char* end = run + text.size();
  ByteScanner<AnyOf<'&', '<', '>', '"'>> escapes(run, end);
  for (const char* p = run;; ++p) {
    p = escapes.next(p);
    if (p == end) break;
    out.append(run, static_cast<std::size_t>(p - run));
    out += kEscapes[kEscapeIndex[static_cast<unsigned char>(*p)]];
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

// A heading's tags by level (1 to 6), each written in one piece: the start
// of the opening tag up to its id, with the class of a heading marked ".#"
// or without, and the closing tag with the line end after it.
constexpr std::array<std::string_view, 7> kHeadingStart = {
    "", "<h1 id=\"", "<h2 id=\"", "<h3 id=\"", "<h4 id=\"", "<h5 id=\"", "<h6 id=\""};
constexpr std::array<std::string_view, 7> kSpecialHeadingStart = {
    "",
    "<h1 class=\"special\" id=\"",
    "<h2 class=\"special\" id=\"",
    "<h3 class=\"special\" id=\"",
    "<h4 class=\"special\" id=\"",
    "<h5 class=\"special\" id=\"",
    "<h6 class=\"special\" id=\""};
constexpr std::array<std::string_view, 7> kHeadingEnd = {
    "", "</h1>\n", "</h2>\n", "</h3>\n", "</h4>\n", "</h5>\n", "</h6>\n"};

// The opening tag of a data cell and of a header cell, by alignment
// (Align's order), written in one piece.
constexpr std::string_view kCellStart[2][4] = {
    {"<td>", "<td align=\"left\">", "<td align=\"right\">", "<td align=\"center\">"},
    {"<th>", "<th align=\"left\">", "<th align=\"right\">", "<th align=\"center\">"}};

// Relative destinations stay in the page's window; all others open a new one.
bool isRelative(std::string_view dest) {
  if (dest.empty() || dest == "/" || dest.front() == '#') return true;
  if (dest.size() >= 2 && dest[0] == '/' && dest[1] != '/') return true;
  return dest.substr(0, 2) == "./" || dest.substr(0, 3) == "../";
}

// The tags of emphasis (one character of each run), strong emphasis and
// strikethrough (two), by the delimiter's character.
std::string_view openingTag(char ch, bool twoCharacters) {
  if (!twoCharacters) return "<em>";
  return ch == '~' ? "<del>" : "<strong>";
}
std::string_view closingTag(char ch, bool twoCharacters) {
  if (!twoCharacters) return "</em>";
  return ch == '~' ? "</del>" : "</strong>";
}

// The content of a code span between its backticks, line ends read as
// spaces: one space is stripped from each end when both ends have one and
// not all of it is spaces.
std::string_view codeSpanContent(std::string_view content) {
  auto isSpace = [](char c) { return c == ' ' || c == '\n'; };
  if (content.size() >= 2 && isSpace(content.front()) && isSpace(content.back()) &&
      content.find_first_not_of(" \n") != std::string_view::npos) {
    content = content.substr(1, content.size() - 2);
  }
  return content;
}

// Blocks after which a paragraph starts on a line of its own.
bool separatesParagraph(Kind k) {
  switch (k) {
    case Kind::kParagraph:
    case Kind::kHeading:
    case Kind::kThematicBreak:
    case Kind::kCodeBlock:
    case Kind::kHtmlBlock:
    case Kind::kBlockQuote:
    case Kind::kList:
    case Kind::kFigure: return true;
    default: return false;
  }
}

// The opening or closing tag of a list or an item, whole.
std::string_view listTag(ListKind kind, bool closing) {
  switch (kind) {
    case ListKind::kBullet: return closing ? "</ul>" : "<ul>";
    case ListKind::kOrdered: return closing ? "</ol>" : "<ol>";
    case ListKind::kDefinition: return closing ? "</dl>" : "<dl>";
  }
  return closing ? "</ul>" : "<ul>";
}

// An item's closing tag comes with the line end after it.
std::string_view itemTag(ItemKind kind, bool closing) {
  switch (kind) {
    case ItemKind::kItem: return closing ? "</li>\n" : "<li>";
    case ItemKind::kTerm: return closing ? "</dt>\n" : "<dt>";
    case ItemKind::kDefinition: return closing ? "</dd>\n" : "<dd>";
  }
  return closing ? "</li>\n" : "<li>";
}

}  // namespace

class HtmlWriter::Impl : public InlineSink {
 public:
  Impl(Tree& tree, InlineParser& inlines, HeadingIds& ids, std::string& out,
       const HtmlDrain* drain)
      : tree_(tree), inlines_(inlines), ids_(ids), out_(out), drain_(drain) {}

  void write(std::int32_t block) {
    if (!entered_.empty()) {
      continueEntered(block, 0);
    } else {
      writeSubtree(block);
    }
    lastBlock_ = tree_[block].kind;
  }

  void writeChildren(std::span<const std::int32_t> path) {
    for (std::size_t level = entered_.size(); level < path.size(); ++level) {
      enter(path[level]);
      entered_.push_back(Entered{path[level], Kind::kDocument});
    }
    writeChildrenOf(path.back(), path.size() - 1);
  }

  // Depth first, without recursion.
  void writeSubtree(std::int32_t block) {
    std::int32_t node = block;
    for (;;) {
      if (enter(node)) {
        if (tree_[node].first >= 0) {
          node = tree_[node].first;
          continue;
        }
        exit(node);
      }
      drainFull();
      for (;;) {
        if (node == block) return;
        if (tree_[node].next >= 0) break;
        node = tree_[node].parent;
        exit(node);
        drainFull();
      }
      node = tree_[node].next;
    }
  }

  void drainAll() {
    if (drain_ == nullptr || out_.empty()) return;
    (*drain_)(out_.view());
    drained_ = true;
    out_.clear();
  }

  // The pieces of the inline content being written.
  void pieces(const InlineBatch& batch) override {
    for (std::size_t i = 0; i < batch.count; ++i) {
      const Piece& p = batch.pieces[i];
      if (p.start > cursor_) addText(cursor_, p.start);
      writePiece(batch, p);
      cursor_ = p.end;
      drainFull();
    }
    if (batch.textEnd > cursor_) addText(cursor_, batch.textEnd);
    cursor_ = batch.textEnd;
  }

 private:
  // The rest of the children of `node`, the block entered at `level`, and
  // its end.
  void continueEntered(std::int32_t node, std::size_t level) {
    writeChildrenOf(node, level);
    entered_.pop_back();
    exit(node);
    drainFull();
  }

  // The children of `node`, the block entered at `level`: the first is the
  // one entered below it, when there is one.
  void writeChildrenOf(std::int32_t node, std::size_t level) {
    entered_[level].node = node;
    std::int32_t child = tree_[node].first;
    if (child >= 0 && entered_.size() > level + 1) {
      continueEntered(child, level + 1);
      entered_[level].lastChild = tree_[child].kind;
      child = tree_[child].next;
    }
    for (; child >= 0; child = tree_[child].next) {
      writeSubtree(child);
      entered_[level].lastChild = tree_[child].kind;
    }
  }

  void drainFull() {
    if (out_.size() >= kDrainSize) drainAll();
  }

  // A newline, unless nothing has been written yet.
  void newline() {
    if (drained_ || !out_.empty()) out_ += '\n';
  }

  std::string_view text(Span s) const { return tree_.view(s); }
  // The kind of the sibling before `node`; kDocument for none. The blocks
  // before a top-level block, and the children written before those of an
  // entered block, may have left the tree: the last one written stands for
  // them.
  Kind previousKind(std::int32_t node) const {
    std::int32_t previous = tree_.previous(node);
    if (previous >= 0) return tree_[previous].kind;
    std::int32_t parent = tree_[node].parent;
    if (parent == 0) return lastBlock_;
    for (const Entered& e : entered_) {
      if (e.node == parent) return e.lastChild;
    }
    return Kind::kDocument;
  }

  bool inTightItem(const Node& n) const {
    const Node& parent = tree_[n.parent];
    return parent.kind == Kind::kListItem && (tree_[parent.parent].flags & kTight);
  }

  // A paragraph written without its tags: in a tight list or a term.
  bool isBare(const Node& paragraph) const {
    const Node& parent = tree_[paragraph.parent];
    if (parent.kind != Kind::kListItem) return false;
    return parent.value == static_cast<std::uint8_t>(ItemKind::kTerm) || inTightItem(paragraph);
  }

  // A paragraph that holds display math alone stands for the math.
  bool holdsDisplayMathOnly(const Node& paragraph) const {
    return isDisplayMathOnly(text(paragraph.text));
  }

  bool lastInItem(const Node& n) const {
    return n.next < 0 && tree_[n.parent].kind == Kind::kListItem;
  }

  // Appends `text` escaped, a part at a time, drained between parts, so
  // that a long code block or address is never held whole as HTML.
  void appendEscapedInParts(std::string_view text) {
    for (std::size_t from = 0; from < text.size(); from += kDrainSize) {
      appendEscaped(out_, text.substr(from, kDrainSize));
      drainFull();
    }
  }
  void appendInParts(std::string_view text) {
    for (std::size_t from = 0; from < text.size(); from += kDrainSize) {
      out_ += text.substr(from, kDrainSize);
      drainFull();
    }
  }

  // Writes the part of the text run `run` from `from` on whose
  // substitutions begin before `limit`; returns where the rest begins.
  // A long run goes out a part at a time, drained between parts, so that
  // its HTML (several times as long for a run of '&' and '<') is never
  // held whole.
  std::size_t writeTextRun(std::string_view run, std::size_t from, std::size_t limit) {
    while (from < limit) {
      std::size_t part = std::min(limit, from + kDrainSize);
      if (addressDepth_ > 0) {
        // An address is shown as written.
        appendEscaped(out_, run.substr(from, part - from));
        from = part;
      } else {
        from = smart_.apply(run, from, part, out_);
      }
      drainFull();
    }
    return from;
  }
  void writeTextRun(std::string_view run) { writeTextRun(run, 0, run.size()); }

  // --- Text runs: the plain text of a leaf between two other pieces is
  // one run, whose characters smart punctuation judges together. It gathers
  // as a stretch of the source while it is one, else as a copy.

  void addText(std::size_t from, std::size_t to) {
    if (dropping_ > 0) return;
    std::string_view text = leaf_.substr(from, to - from);
    if (!inRun_) {
      inRun_ = true;
      joined_ = false;
      run_ = text;
      return;
    }
    if (!joined_) {
      if (run_.data() + run_.size() == text.data()) {
        run_ = std::string_view(run_.data(), run_.size() + text.size());
        return;
      }
      joined_ = true;
      runFrom_ = 0;
      copyRun(run_);
    }
    copyRun(text);
  }

  void copyRun(std::string_view text) {
    reserveCounted(runCopy_, text.size());
    runCopy_ += text;
    if (runCopy_.size() >= 2 * kDrainSize) writeRunPart();
  }

  // Writes what of a long run gathered so far no later character can
  // change: up to a byte that ends any fraction and lies far enough from
  // the end for every other substitution. The byte before what is left
  // stays, as the character before it.
  void writeRunPart() {
    constexpr std::size_t kLookahead = 8;
    std::size_t cut = runCopy_.size() - kLookahead;
    while (cut > runFrom_) {
      unsigned char c = static_cast<unsigned char>(runCopy_[cut]);
      if (c < 0x80 && c != '/' && !(c >= '0' && c <= '9')) break;
      --cut;
    }
    if (cut <= runFrom_) return;
    std::size_t end = writeTextRun(runCopy_, runFrom_, cut);
    runCopy_.erase(0, end - 1);
    runFrom_ = 1;
  }

  void endRun() {
    if (!inRun_) return;
    inRun_ = false;
    if (!joined_) {
      writeTextRun(run_);
      return;
    }
    writeTextRun(runCopy_, runFrom_, runCopy_.size());
    if (runCopy_.capacity() > 4 * kDrainSize) {
      releaseCounted(runCopy_);
    } else {
      runCopy_.clear();
    }
  }

  // A text run of its own: an escaped character, a character reference.
  void ownRun(std::string_view text) {
    endRun();
    if (dropping_ == 0) writeTextRun(text);
  }

  // --- Inline containers (emphasis, links): one deeper than the limit is
  // dropped with all it holds, up to its end.

  bool openContainer() {
    if (dropping_ > 0) {
      ++dropping_;
      return false;
    }
    if (inlineDepth_ >= kMaxNesting) {
      dropping_ = 1;
      return false;
    }
    ++inlineDepth_;
    return true;
  }
  bool closeContainer() {
    if (dropping_ > 0) {
      --dropping_;
      return false;
    }
    --inlineDepth_;
    return true;
  }

  // Writes a destination with its character references decoded; returns
  // whether it is relative.
  bool writeDestination(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) {
      appendEscapedInParts(raw);
      return isRelative(raw);
    }
    std::string decoded = decodeCharacterReferences(raw);
    Held held(decoded.capacity());
    appendEscapedInParts(decoded);
    return isRelative(decoded);
  }

  // The opening of a link, but within another link, whose text it becomes.
  void openLink(std::string_view destination, std::string_view title, bool showsAddress) {
    if (showsAddress) ++addressDepth_;
    if (++linkDepth_ > 1) return;
    out_ += "<a href=\""sv;
    bool relative = writeDestination(destination);
    if (!title.empty()) {
      out_ += relative ? "\" title=\""sv : "\" target=\"_blank\" title=\""sv;
      appendEscaped(out_, title);
      out_ += "\">"sv;
    } else {
      out_ += relative ? "\">"sv : "\" target=\"_blank\">"sv;
    }
  }
  void closeLink(bool showsAddress) {
    if (showsAddress) --addressDepth_;
    if (--linkDepth_ == 0) out_ += "</a>"sv;
  }

  // An address shown as a link: "<...>" or one in running text, its text
  // `parts` (escaping backslashes left out).
  // An address "<...>" shown as a link: `text` after `prefix`.
  void writeAutolink(std::string_view prefix, std::string_view text) {
    if (!openContainer()) return;
    reserveCounted(address_, prefix.size() + text.size());
    address_.assign(prefix);
    address_ += text;
    openLink(address_, {}, true);
    appendEscapedInParts(text);
    closeLink(true);
    closeContainer();
  }

  void writeBareLink(const Piece& p) {
    if (!openContainer()) return;
    std::string_view span = leaf_.substr(p.start, p.end - p.start);
    address_.clear();
    reserveCounted(address_, span.size());
    for (std::size_t i = 0; i < span.size(); ++i) {
      if (span[i] == '\\' && i + 1 < span.size() && isAsciiPunct(span[i + 1])) ++i;
      address_ += span[i];
    }
    openLink(address_, {}, true);
    appendEscapedInParts(address_);
    closeLink(true);
    closeContainer();
  }

  void writeDelimiter(const InlineBatch& batch, const Piece& p) {
    const char ch = leaf_[p.start];
    std::uint32_t closed = 0;
    if (p.b != kNoTag) {
      endRun();
      for (std::uint32_t t = p.b;; ++t) {
        bool two = batch.tags[t] & kTagDouble;
        if (closeContainer()) out_ += closingTag(ch, two);
        closed += two ? 2 : 1;
        if (batch.tags[t] & kTagLastClose) break;
      }
    }
    std::uint32_t opened = 0;
    for (std::uint32_t t = p.a; t != kNoTag; t = batch.tags[t] & kNoTag) {
      opened += (batch.tags[t] & kTagDouble) ? 2 : 1;
    }
    if (p.start + closed < p.end - opened) addText(p.start + closed, p.end - opened);
    if (p.a == kNoTag) return;
    endRun();
    // The last match wraps the others: its tag comes first.
    for (std::uint32_t t = p.a; t != kNoTag; t = batch.tags[t] & kNoTag) {
      bool two = batch.tags[t] & kTagDouble;
      if (openContainer()) out_ += openingTag(ch, two);
    }
  }

  void writePiece(const InlineBatch& batch, const Piece& p) {
    switch (p.kind) {
      case PieceKind::kText: addText(p.start, p.end); return;
      case PieceKind::kSkip: return;
      case PieceKind::kDelimiter: writeDelimiter(batch, p); return;
      case PieceKind::kEscaped: ownRun(leaf_.substr(p.end - 1, 1)); return;
      case PieceKind::kEntity:
        reference_.clear();
        appendReferenceText(leaf_, p, reference_);
        ownRun(reference_);
        return;
      default: break;
    }
    endRun();
    if (dropping_ > 0) {
      if (p.kind == PieceKind::kLinkOpen) ++dropping_;
      if (p.kind == PieceKind::kLinkClose) --dropping_;
      return;
    }
    switch (p.kind) {
      case PieceKind::kHardBreak: out_ += "<br>\n"sv; return;
      case PieceKind::kCode: {
        out_ += "<code>"sv;
        // A part at a time, its line ends made spaces in a copy of the part.
        std::string_view content = codeSpanContent(leaf_.substr(p.start + p.a, p.end - p.start - 2 * p.a));
        for (std::size_t from = 0; from < content.size(); from += kDrainSize) {
          std::string_view part = content.substr(from, kDrainSize);
          if (part.find('\n') != std::string_view::npos) {
            scratch_.assign(part);
            std::replace(scratch_.begin(), scratch_.end(), '\n', ' ');
            part = scratch_;
          }
          appendEscaped(out_, part);
          drainFull();
        }
        out_ += "</code>"sv;
        return;
      }
      case PieceKind::kMath:
        out_ += "<span class=\"math inline\">\\("sv;
        appendEscapedInParts(leaf_.substr(p.start + 1, p.end - p.start - 2));
        out_ += "\\)</span>"sv;
        return;
      case PieceKind::kMathDisplay:
        out_ += "<span class=\"math display\">\\["sv;
        appendEscapedInParts(leaf_.substr(p.start + 2, p.end - p.start - 4));
        out_ += "\\]</span>"sv;
        return;
      case PieceKind::kHtml: appendInParts(leaf_.substr(p.start, p.end - p.start)); return;
      case PieceKind::kAutolink:
        writeAutolink((p.flags & kEmailAddress) ? "mailto:" : "", leaf_.substr(p.start + 1, p.end - p.start - 2));
        return;
      case PieceKind::kBareLink: writeBareLink(p); return;
      case PieceKind::kLinkOpen: {
        if (!openContainer()) return;
        const LinkTarget& link = batch.links[p.a];
        linkShowsAddress_ = link.showsAddress;
        openLink(link.destination, link.title, link.showsAddress);
        return;
      }
      case PieceKind::kLinkClose:
        closeLink(linkShowsAddress_);
        closeContainer();
        return;
      case PieceKind::kImage: {
        if (inlineDepth_ >= kMaxNesting) return;
        const LinkTarget& image = batch.links[p.a];
        out_ += "<img src=\""sv;
        writeDestination(image.destination);
        out_ += "\" alt=\""sv;
        writeTextRun(leaf_.substr(image.altStart, image.altEnd - image.altStart));
        out_ += '"';
        if (image.hasTitle) {
          out_ += " title=\""sv;
          appendEscaped(out_, image.title);
          out_ += '"';
        }
        out_ += " />"sv;
        return;
      }
      default: return;
    }
  }

  // Writes the inline content of a leaf block.
  void writeInlines(std::string_view content) {
    leaf_ = content;
    cursor_ = 0;
    inlines_.parse(content, *this);
    endRun();
  }

  // A paragraph's opening tag.
  void enterParagraph(std::int32_t node, const Node& n) {
    if (isBare(n)) return;
    if (holdsDisplayMathOnly(n)) {
      out_ += "<p>"sv;
      return;
    }
    Kind previous = previousKind(node);
    if (separatesParagraph(previous) ||
        (previous == Kind::kDocument && tree_[n.parent].kind == Kind::kBlockQuote)) {
      newline();
    }
    out_ += "<p>"sv;
  }

  void enterHeading(const Node& n) {
    newline();
    out_ += (n.flags & kSpecial ? kSpecialHeadingStart : kHeadingStart)[n.value];
    if (n.flags & kExplicitId) {
      appendEscaped(out_, ids_.unique(text(n.attr), false));
    } else {
      out_ += ids_.unique(text(n.attr), true);  // letters, digits and '-'
    }
    out_ += "\">"sv;
  }

  // Writes the opening markup of `node`, and the inline content of a leaf;
  // returns whether its children and closing markup follow.
  //
  // Paragraphs and headings, most of the blocks of a document, are told
  // apart by plain tests before the switch: its jump table goes astray
  // whenever the kind changes from one block to the next.
  bool enter(std::int32_t node) {
    const Node& n = tree_[node];
    if (n.kind == Kind::kParagraph) {
      enterParagraph(node, n);
      writeInlines(text(n.text));
      return true;
    }
    if (n.kind == Kind::kHeading) {
      enterHeading(n);
      writeInlines(text(n.text));
      return true;
    }
    switch (n.kind) {
      case Kind::kThematicBreak:
        newline();
        out_ += "<hr>"sv;
        newline();
        return false;
      case Kind::kCodeBlock: {
        newline();
        out_ += "<pre><code"sv;
        std::string_view info = text(n.attr);
        std::string_view language = info.substr(0, info.find_first_of(" \t"));
        if (!language.empty()) {
          out_ += " class=\"language-"sv;
          appendEscaped(out_, language);
          out_ += '"';
        }
        out_ += '>';
        appendEscapedInParts(text(n.text));
        out_ += "</code></pre>"sv;
        if (tree_[n.parent].kind != Kind::kListItem) newline();
        return false;
      }
      case Kind::kHtmlBlock:
        newline();
        appendInParts(text(n.text));
        newline();
        return false;
      case Kind::kBlockQuote:
        newline();
        out_ += "<blockquote>"sv;
        return true;
      case Kind::kList:
        newline();
        if (inTightItem(n)) newline();
        out_ += listTag(static_cast<ListKind>(n.value), false);
        newline();
        return true;
      case Kind::kListItem: {
        const Node& list = tree_[n.parent];
        if (previousKind(node) != Kind::kDocument && !(list.flags & kTight) &&
            list.value != static_cast<std::uint8_t>(ListKind::kDefinition)) {
          newline();
        }
        out_ += itemTag(static_cast<ItemKind>(n.value), false);
        return true;
      }
      case Kind::kFigure:
        out_ += "<figure"sv;
        if (n.attr.length > 0) {
          out_ += " id=\""sv;
          appendEscaped(out_, text(n.attr));
          out_ += '"';
        }
        out_ += '>';
        return true;
      case Kind::kCaption:
        out_ += "<figcaption>"sv;
        writeInlines(text(n.text));
        return true;
      case Kind::kTable:
        newline();
        out_ += "<table>"sv;
        return true;
      case Kind::kTableHead:
        newline();
        out_ += "<thead>"sv;
        return true;
      case Kind::kTableBody:
        newline();
        out_ += "<tbody>"sv;
        if (n.first < 0) newline();
        return true;
      case Kind::kTableRow:
        newline();
        out_ += "<tr>"sv;
        return true;
      case Kind::kTableCell: {
        if (tree_.previous(node) < 0) newline();
        out_ += kCellStart[(n.flags & kHeaderCell) ? 1 : 0][n.value];
        writeInlines(text(n.text));
        return true;
      }
      case Kind::kDocument: return true;
      case Kind::kParagraph:
      case Kind::kHeading: break;  // written above
    }
    return false;
  }

  void exit(std::int32_t node) { writeClosing(node); }

  // Paragraphs and headings first, by plain tests, as in enter().
  void writeClosing(std::int32_t node) {
    const Node& n = tree_[node];
    if (n.kind == Kind::kParagraph) {
      if (isBare(n)) return;
      out_ += !holdsDisplayMathOnly(n) && !lastInItem(n) ? "</p>\n"sv : "</p>"sv;
      return;
    }
    if (n.kind == Kind::kHeading) {
      std::string_view end = kHeadingEnd[n.value];
      out_ += lastInItem(n) ? end.substr(0, end.size() - 1) : end;  // last in an item: no line end
      return;
    }
    switch (n.kind) {
      case Kind::kBlockQuote:
        out_ += "</blockquote>\n"sv;
        return;
      case Kind::kList: {
        out_ += listTag(static_cast<ListKind>(n.value), true);
        Kind parent = tree_[n.parent].kind;
        if (parent == Kind::kDocument || parent == Kind::kBlockQuote ||
            (parent == Kind::kListItem && n.next >= 0)) {
          newline();
        }
        return;
      }
      case Kind::kListItem:
        out_ += itemTag(static_cast<ItemKind>(n.value), true);
        return;
      case Kind::kFigure: out_ += "\n</figure>\n"sv; return;
      case Kind::kCaption: out_ += "</figcaption>"sv; return;
      case Kind::kTable:
        out_ += "</table>"sv;
        newline();
        return;
      case Kind::kTableHead:
        out_ += "</thead>"sv;
        newline();
        return;
      case Kind::kTableBody:
        out_ += "</tbody>"sv;
        newline();
        return;
      case Kind::kTableRow:
        out_ += "</tr>"sv;
        newline();
        return;
      case Kind::kTableCell:
        out_ += (n.flags & kHeaderCell) ? "</th>"sv : "</td>"sv;
        newline();
        return;
      default: return;
    }
  }

  Tree& tree_;
  InlineParser& inlines_;
  HeadingIds& ids_;
  HtmlOut out_;
  const HtmlDrain* drain_;
  bool drained_ = false;  // some output has gone to drain_ already
  SmartPunctuation smart_;
  Kind lastBlock_ = Kind::kDocument;  // the top-level block written last
  // The blocks whose opening and some children are written, from a
  // top-level one down, each with the kind of its last child written.
  struct Entered {
    std::int32_t node;  // where it stands in the tree while its children are written
    Kind lastChild;
  };
  std::vector<Entered> entered_;

  // The leaf whose inline content is being written, and how far.
  std::string_view leaf_;
  std::size_t cursor_ = 0;
  // The text run gathered so far: a stretch of the leaf, or (joined_) a
  // copy from runFrom_ on, the byte before that written already.
  bool inRun_ = false;
  bool joined_ = false;
  std::string_view run_;
  std::string runCopy_;
  std::size_t runFrom_ = 0;
  int inlineDepth_ = 0;
  int dropping_ = 0;  // containers open within one dropped for its depth
  int linkDepth_ = 0;
  int addressDepth_ = 0;  // links open whose text is their address
  bool linkShowsAddress_ = false;  // of the link open (links do not nest)
  std::string address_;
  std::string reference_;
  std::string scratch_;
};

HtmlWriter::HtmlWriter(Tree& tree, InlineParser& inlines, HeadingIds& ids, std::string& out,
                       const HtmlDrain* drain)
    : impl_(std::make_unique<Impl>(tree, inlines, ids, out, drain)) {}

HtmlWriter::~HtmlWriter() = default;

void HtmlWriter::write(std::int32_t block) { impl_->write(block); }

void HtmlWriter::writeChildren(std::span<const std::int32_t> path) { impl_->writeChildren(path); }

void HtmlWriter::finish() { impl_->drainAll(); }

}  // namespace markdown
