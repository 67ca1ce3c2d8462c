#include "platform/markdown/html_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/markdown/block_parser.h"
#include "platform/markdown/byte_set.h"
#include "platform/markdown/entities.h"
#include "platform/markdown/heading_ids.h"
#include "platform/markdown/html_out.h"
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

// Blocks whose raw text holds inline content.
bool hasInlineContent(Kind k) {
  return k == Kind::kParagraph || k == Kind::kHeading || k == Kind::kTableCell ||
         k == Kind::kCaption;
}

bool isInlineContainer(Kind k) {
  return k == Kind::kEmphasis || k == Kind::kStrong || k == Kind::kStrikethrough ||
         k == Kind::kLink || k == Kind::kImage;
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

class HtmlWriter::Impl {
 public:
  Impl(Tree& tree, InlineParser& inlines, HeadingIds& ids, std::string& out,
       const HtmlDrain* drain)
      : tree_(tree), inlines_(inlines), ids_(ids), out_(out), drain_(drain) {}

  void write(std::int32_t block) {
    if (containerOpen_) {
      writeChildren(block);
      containerOpen_ = false;
      exit(block);
      drainFull();
    } else {
      writeSubtree(block);
    }
    lastBlock_ = tree_[block].kind;
  }

  void writeChildren(std::int32_t container) {
    std::int32_t ignored = container;
    if (!containerOpen_) {
      enter(container, ignored);
      containerOpen_ = true;
      lastChild_ = Kind::kDocument;
    }
    for (std::int32_t child = tree_[container].first; child >= 0; child = tree_[child].next) {
      writeSubtree(child);
      lastChild_ = tree_[child].kind;
    }
  }

  // Depth first, without recursion.
  void writeSubtree(std::int32_t block) {
    std::int32_t node = block;
    for (;;) {
      std::int32_t resume = node;
      if (enter(node, resume)) {
        if (tree_[node].first >= 0) {
          node = tree_[node].first;
          continue;
        }
        exit(node);
      }
      drainFull();
      node = resume;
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


 private:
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
  // open top-level container, may have left the tree: the last one written
  // stands for them.
  Kind previousKind(std::int32_t node) const {
    std::int32_t previous = tree_.previous(node);
    if (previous >= 0) return tree_[previous].kind;
    std::int32_t parent = tree_[node].parent;
    if (parent == 0) return lastBlock_;
    return containerOpen_ && tree_[parent].parent == 0 ? lastChild_ : Kind::kDocument;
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
  bool isDisplayMathOnly(const Node& paragraph) const {
    return paragraph.first >= 0 && tree_[paragraph.first].next < 0 &&
           tree_[paragraph.first].kind == Kind::kMathDisplay;
  }

  bool lastInItem(const Node& n) const {
    return n.next < 0 && tree_[n.parent].kind == Kind::kListItem;
  }

  void writeTextRun(std::string_view run) {
    // A long run goes out a part at a time, drained between parts, so that
    // its HTML (several times as long for a run of '&' and '<') is never
    // held whole.
    for (std::size_t from = 0;;) {
      std::size_t limit = std::min(run.size(), from + kDrainSize);
      if (addressDepth_ > 0) {
        // An address is shown as written.
        appendEscaped(out_, run.substr(from, limit - from));
        from = limit;
      } else {
        from = smart_.apply(run, from, limit, out_);
      }
      if (from >= run.size()) return;
      drainFull();
    }
  }

  // Text runs: a text node and the plain ones after it form one run; text
  // from an escape or a character reference is a run of its own.
  void writeText(std::int32_t node, std::int32_t& last) {
    const Node& n = tree_[node];
    last = node;
    if ((n.flags & kOwnRun) || n.next < 0 || tree_[n.next].kind != Kind::kText ||
        (tree_[n.next].flags & kOwnRun)) {
      writeTextRun(text(n.text));
      return;
    }
    run_.clear();
    for (std::int32_t t = node; t >= 0 && tree_[t].kind == Kind::kText && !(tree_[t].flags & kOwnRun);
         t = tree_[t].next) {
      run_ += text(tree_[t].text);
      last = t;
    }
    writeTextRun(run_);
  }

  // Writes a destination with its character references decoded; returns
  // whether it is relative.
  bool writeDestination(Span dest) {
    std::string_view raw = text(dest);
    if (raw.find('&') == std::string_view::npos) {
      appendEscaped(out_, raw);
      return isRelative(raw);
    }
    std::string decoded = decodeCharacterReferences(raw);
    appendEscaped(out_, decoded);
    return isRelative(decoded);
  }

  // Parses the inline content of a leaf block into its children, which
  // leave the tree again when it is exited.
  void parseInlines(std::int32_t leaf) {
    leafMark_ = tree_.mark();
    inlines_.parse(leaf);
  }

  // A paragraph's opening tag; whether its children follow (always).
  bool enterParagraph(std::int32_t node, const Node& n) {
    if (isBare(n)) return true;
    if (isDisplayMathOnly(n)) {
      out_ += "<p>"sv;
      return true;
    }
    Kind previous = previousKind(node);
    if (separatesParagraph(previous) ||
        (previous == Kind::kDocument && tree_[n.parent].kind == Kind::kBlockQuote)) {
      newline();
    }
    out_ += "<p>"sv;
    return true;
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

  // Writes the opening markup of `node`; returns whether its children and
  // closing markup follow. `last` is set to the last node written (text
  // runs take their plain siblings along).
  //
  // Text, paragraphs and headings, most of the nodes of a document, are
  // told apart by plain tests before the switch: its jump table goes astray
  // whenever the kind changes from one node to the next, as it does at
  // nearly every node.
  bool enter(std::int32_t node, std::int32_t& last) {
    Kind kind = tree_[node].kind;
    if (kind == Kind::kText) {
      writeText(node, last);
      return false;
    }
    if (kind == Kind::kParagraph) {
      parseInlines(node);
      return enterParagraph(node, tree_[node]);
    }
    if (kind == Kind::kHeading) {
      parseInlines(node);
      enterHeading(tree_[node]);
      return true;
    }
    if (hasInlineContent(kind)) parseInlines(node);
    const Node& n = tree_[node];
    if (isInlineContainer(n.kind)) {
      if (inlineDepth_ >= kMaxNesting) return false;
      ++inlineDepth_;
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
        appendEscaped(out_, text(n.text));
        out_ += "</code></pre>"sv;
        if (tree_[n.parent].kind != Kind::kListItem) newline();
        return false;
      }
      case Kind::kHtmlBlock:
        newline();
        out_ += text(n.text);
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
      case Kind::kCaption: out_ += "<figcaption>"sv; return true;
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
        return true;
      }
      case Kind::kEmphasis: out_ += "<em>"sv; return true;
      case Kind::kStrong: out_ += "<strong>"sv; return true;
      case Kind::kStrikethrough: out_ += "<del>"sv; return true;
      case Kind::kCodeSpan:
        out_ += "<code>"sv;
        appendEscaped(out_, text(n.text));
        out_ += "</code>"sv;
        return false;
      case Kind::kLink: {
        if (n.flags & kShowsAddress) ++addressDepth_;
        // A link inside another one (an address in a link's text) keeps
        // only its text.
        if (++linkDepth_ > 1) return true;
        out_ += "<a href=\""sv;
        bool relative = writeDestination(n.attr);
        if (n.text.length > 0) {
          out_ += relative ? "\" title=\""sv : "\" target=\"_blank\" title=\""sv;
          appendEscaped(out_, text(n.text));
          out_ += "\">"sv;
        } else {
          out_ += relative ? "\">"sv : "\" target=\"_blank\">"sv;
        }
        return true;
      }
      case Kind::kImage:
        --inlineDepth_;
        out_ += "<img src=\""sv;
        writeDestination(n.attr);
        out_ += "\" alt=\""sv;
        writeTextRun(text(tree_[n.first].text));
        out_ += '"';
        if (n.flags & kHasTitle) {
          out_ += " title=\""sv;
          appendEscaped(out_, text(n.text));
          out_ += '"';
        }
        out_ += " />"sv;
        return false;
      case Kind::kHardBreak: out_ += "<br>\n"sv; return false;
      case Kind::kHtmlInline: out_ += text(n.text); return false;
      case Kind::kMathInline:
        out_ += "<span class=\"math inline\">\\("sv;
        appendEscaped(out_, text(n.text));
        out_ += "\\)</span>"sv;
        return false;
      case Kind::kMathDisplay:
        out_ += "<span class=\"math display\">\\["sv;
        appendEscaped(out_, text(n.text));
        out_ += "\\]</span>"sv;
        return false;
      case Kind::kDocument: return true;
      case Kind::kText:
      case Kind::kParagraph:
      case Kind::kHeading: break;  // written above
    }
    return false;
  }

  void exit(std::int32_t node) {
    writeClosing(node);
    if (hasInlineContent(tree_[node].kind)) {
      tree_.truncate(leafMark_);
      tree_[node].first = -1;
    }
  }

  // Paragraphs and headings first, by plain tests, as in enter().
  void writeClosing(std::int32_t node) {
    const Node& n = tree_[node];
    if (n.kind == Kind::kParagraph) {
      if (isBare(n)) return;
      out_ += !isDisplayMathOnly(n) && !lastInItem(n) ? "</p>\n"sv : "</p>"sv;
      return;
    }
    if (n.kind == Kind::kHeading) {
      std::string_view end = kHeadingEnd[n.value];
      out_ += lastInItem(n) ? end.substr(0, end.size() - 1) : end;  // last in an item: no line end
      return;
    }
    if (isInlineContainer(n.kind)) --inlineDepth_;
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
      case Kind::kEmphasis: out_ += "</em>"sv; return;
      case Kind::kStrong: out_ += "</strong>"sv; return;
      case Kind::kStrikethrough: out_ += "</del>"sv; return;
      case Kind::kLink:
        if (n.flags & kShowsAddress) --addressDepth_;
        if (--linkDepth_ == 0) out_ += "</a>"sv;
        return;
      default: return;
    }
  }

  Tree& tree_;
  InlineParser& inlines_;
  HeadingIds& ids_;
  Tree::Mark leafMark_{};
  HtmlOut out_;
  const HtmlDrain* drain_;
  bool drained_ = false;  // some output has gone to drain_ already
  SmartPunctuation smart_;
  Kind lastBlock_ = Kind::kDocument;  // the top-level block written last
  // A top-level block whose opening and some children are written, and the
  // kind of the last of them.
  bool containerOpen_ = false;
  Kind lastChild_ = Kind::kDocument;
  std::string run_;
  int inlineDepth_ = 0;
  int linkDepth_ = 0;
  int addressDepth_ = 0;  // links open whose text is their address
};

HtmlWriter::HtmlWriter(Tree& tree, InlineParser& inlines, HeadingIds& ids, std::string& out,
                       const HtmlDrain* drain)
    : impl_(std::make_unique<Impl>(tree, inlines, ids, out, drain)) {}

HtmlWriter::~HtmlWriter() = default;

void HtmlWriter::write(std::int32_t block) { impl_->write(block); }

void HtmlWriter::writeChildren(std::int32_t container) { impl_->writeChildren(container); }

void HtmlWriter::finish() { impl_->drainAll(); }

}  // namespace markdown
