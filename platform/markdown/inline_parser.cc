#include "platform/markdown/inline_parser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/markdown/byte_set.h"
#include "platform/markdown/entities.h"
#include "platform/markdown/html_syntax.h"
#include "platform/markdown/link_syntax.h"
#include "platform/text/unicode.h"

namespace markdown {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\v' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds the bytes that may start an inline construct.
using ActiveScanner = ByteScanner<AnyOf<'\n', '\\', '&', '`', '*', '_', '~', '[', ']', '!', '<', '$', ':'>>;

// Schemes of addresses recognised in running text, each with what must
// follow its colon.
struct BareScheme {
  std::string_view name;
  std::string_view afterColon;
};
constexpr BareScheme kBareSchemes[] = {
    {"http", "//"}, {"https", "//"}, {"ftp", "//"}, {"mailto", ""}};

struct Delimiter {
  std::int32_t node;  // the text node holding the run
  int prev;
  int next;
  char ch;
  int count;     // characters not used yet
  int original;  // characters of the run as written
  bool canOpen;
  bool canClose;
  // A letter or digit follows: the run closes only strong emphasis or
  // strikethrough, never a single character.
  bool needsPair;
  bool removed = false;
};

struct Bracket {
  std::int32_t node;   // the text node "[" or "!["
  std::size_t start;   // position after the bracket
  bool image;
  std::size_t delimiterBottom;
  std::uint32_t linksBefore;   // links formed before this bracket
  std::uint32_t opensBefore;   // brackets opened before this one
  std::uint32_t closesBefore;  // ']' seen before this bracket
};

}  // namespace

class InlineParser::Impl {
 public:
  Impl(Tree& tree, const ReferenceMap& refs) : tree_(tree), refs_(refs) {}

  void parse(std::int32_t leaf) {
    Span raw = tree_[leaf].text;
    if (raw.offset & kInArena) {
      copy_.assign(tree_.view(raw));
      src_ = copy_;
    } else {
      src_ = tree_.view(raw);
    }
    srcOffset_ = raw.offset;
    leaf_ = leaf;
    finder_.reset(src_);
    delims_.clear();
    brackets_.clear();
    tail_ = -1;
    backtickRuns_.clear();
    backticksIndexed_ = false;
    links_ = opens_ = closes_ = 0;
    pos_ = textStart_ = 0;

    const std::size_t n = src_.size();
    ActiveScanner active(src_.data(), src_.data() + n);
    while (pos_ < n) {
      pos_ = static_cast<std::size_t>(active.next(src_.data() + pos_) - src_.data());
      if (pos_ < n) dispatch();
    }
    flushText(n);
    processEmphasis(0);
  }

 private:
  // --- Nodes.

  Span sourceSpan(std::size_t from, std::size_t to) const {
    return Span{static_cast<std::uint32_t>(srcOffset_ + from), static_cast<std::uint32_t>(to - from)};
  }

  std::int32_t append(Kind kind) {
    std::int32_t node = tree_.add(kind);
    tree_.append(leaf_, node);
    return node;
  }

  std::int32_t appendText(std::size_t from, std::size_t to, std::uint8_t flags = 0) {
    std::int32_t node = append(Kind::kText);
    tree_[node].text = sourceSpan(from, to);
    tree_[node].flags = flags;
    return node;
  }

  // Emits the plain text pending before `end`.
  void flushText(std::size_t end) {
    if (end > textStart_) appendText(textStart_, end);
    textStart_ = end;
  }

  // A construct ends at `end`: the text after it starts there.
  void resumeAt(std::size_t end) { pos_ = textStart_ = end; }

  // --- Dispatch on the byte at pos_. Each handler either emits a construct
  // and moves on past it, or leaves the byte in the pending text.

  void dispatch() {
    // Line ends, most of the bytes found in running text, are told from the
    // rest by one test: a jump table over them all missed where they mix.
    if (src_[pos_] == '\n') {
      lineEnd();
      return;
    }
    switch (src_[pos_]) {
      case '\\': backslash(); return;
      case '&': characterReference(); return;
      case '`': codeSpan(); return;
      case '*':
      case '_':
      case '~': delimiterRun(); return;
      case '[': openBracket(false); return;
      case '!':
        if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '[') {
          openBracket(true);
        } else {
          ++pos_;
        }
        return;
      case ']': closeBracket(); return;
      case '<': angleBracket(); return;
      case '$': math(); return;
      case ':': bareLink(); return;
      default: ++pos_; return;
    }
  }

  // A line end; two or more spaces before it make a hard break, fewer are
  // dropped.
  void lineEnd() {
    std::size_t e = pos_;
    while (e > textStart_ && src_[e - 1] == ' ') --e;
    if (e == pos_) {
      ++pos_;  // no spaces to drop: the text goes on over the line end
      return;
    }
    bool hard = pos_ - e >= 2;
    flushText(e);
    if (hard) {
      append(Kind::kHardBreak);
      resumeAt(pos_ + 1);
    } else {
      textStart_ = pos_;
      ++pos_;
    }
  }

  void backslash() {
    std::size_t next = pos_ + 1;
    if (next < src_.size() && src_[next] == '\n') {
      flushText(pos_);
      append(Kind::kHardBreak);
      resumeAt(next + 1);
    } else if (next < src_.size() && isAsciiPunct(src_[next])) {
      flushText(pos_);
      appendText(next, next + 1, kOwnRun);
      resumeAt(next + 1);
    } else {
      ++pos_;
    }
  }

  void characterReference() {
    std::size_t i = pos_ + 1;
    const std::size_t n = src_.size();
    std::string decoded;
    if (i < n && src_[i] == '#') {
      ++i;
      bool hex = i < n && (src_[i] == 'x' || src_[i] == 'X');
      if (hex) ++i;
      std::size_t digits = i;
      char32_t value = 0;
      while (i < n && i - digits < (hex ? 6u : 7u)) {
        char c = lower(src_[i]);
        int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
        ++i;
      }
      if (i == digits || i >= n || src_[i] != ';') {
        ++pos_;
        return;
      }
      if (value == 0 || value > 0x10FFFF) value = unicode::kReplacement;
      unicode::appendUtf8(decoded, value);
    } else {
      std::size_t name = i;
      while (i < n && i - name <= 32 && isAsciiAlnum(src_[i])) ++i;
      if (i == name || i >= n || src_[i] != ';' ||
          !lookupNamedReference(std::string_view(src_).substr(name, i - name), decoded)) {
        ++pos_;
        return;
      }
    }
    flushText(pos_);
    std::int32_t node = append(Kind::kText);
    tree_[node].text = tree_.store(decoded);
    tree_[node].flags = kOwnRun;
    resumeAt(i + 1);
  }

  // --- Code spans: a closing run of exactly as many backticks, found in an
  // index of all runs built once per leaf.

  void indexBacktickRuns() {
    backticksIndexed_ = true;
    for (std::size_t i = src_.find('`'); i != kNone; i = src_.find('`', i)) {
      std::size_t start = i;
      while (i < src_.size() && src_[i] == '`') ++i;
      backtickRuns_.emplace_back(i - start, start);
    }
    std::sort(backtickRuns_.begin(), backtickRuns_.end());
  }

  void codeSpan() {
    std::size_t start = pos_;
    std::size_t end = start;
    while (end < src_.size() && src_[end] == '`') ++end;
    std::size_t length = end - start;
    if (!backticksIndexed_) indexBacktickRuns();
    auto it = std::lower_bound(backtickRuns_.begin(), backtickRuns_.end(),
                               std::make_pair(length, end));
    if (it == backtickRuns_.end() || it->first != length) {
      pos_ = end;  // no closer: the backticks are text
      return;
    }
    std::size_t closer = it->second;
    std::string content(std::string_view(src_).substr(end, closer - end));
    std::replace(content.begin(), content.end(), '\n', ' ');
    if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
        content.find_first_not_of(' ') != kNone) {
      content = content.substr(1, content.size() - 2);
    }
    flushText(start);
    std::int32_t node = append(Kind::kCodeSpan);
    tree_[node].text = tree_.store(content);
    resumeAt(closer + length);
  }

  // --- Emphasis, strong emphasis and strikethrough.

  void delimiterRun() {
    char ch = src_[pos_];
    std::size_t start = pos_;
    std::size_t end = start;
    while (end < src_.size() && src_[end] == ch) ++end;
    char before = start == 0 ? '\n' : src_[start - 1];
    char after = end == src_.size() ? '\n' : src_[end];
    bool leftFlanking =
        !isWhite(after) && (!isAsciiPunct(after) || isWhite(before) || isAsciiPunct(before));
    bool rightFlanking =
        !isWhite(before) && (!isAsciiPunct(before) || isWhite(after) || isAsciiPunct(after));
    Delimiter d{};
    d.ch = ch;
    d.count = d.original = static_cast<int>(end - start);
    if (ch == '_') {
      d.canOpen = leftFlanking && (!rightFlanking || isAsciiPunct(before));
      d.canClose = rightFlanking && (!leftFlanking || isAsciiPunct(after));
    } else {
      d.canOpen = leftFlanking;
      d.canClose = rightFlanking;
    }
    d.needsPair = !isWhite(after) && !isAsciiPunct(after);
    flushText(start);
    d.node = appendText(start, end);
    resumeAt(end);
    if (!d.canOpen && !d.canClose) return;
    d.prev = tail_;
    d.next = -1;
    int index = static_cast<int>(delims_.size());
    if (tail_ >= 0) delims_[tail_].next = index;
    tail_ = index;
    delims_.push_back(d);
  }

  void unlinkDelimiter(int i) {
    Delimiter& d = delims_[i];
    if (d.removed) return;
    d.removed = true;
    if (d.prev >= 0) delims_[d.prev].next = d.next;
    if (d.next >= 0) {
      delims_[d.next].prev = d.prev;
    } else {
      tail_ = d.prev;
    }
  }

  static int kindIndex(char ch) { return ch == '*' ? 0 : ch == '_' ? 1 : 2; }

  // Matches closers with openers among the delimiters from index `bottom`
  // on, and then drops them all.
  void processEmphasis(std::size_t bottom) {
    if (bottom >= delims_.size()) return;
    const int floorStart = static_cast<int>(bottom) - 1;
    int openersBottom[3][2][3][2];
    for (auto& a : openersBottom) {
      for (auto& b : a) {
        for (auto& c : b) c[0] = c[1] = floorStart;
      }
    }
    int current = static_cast<int>(bottom);
    while (current < static_cast<int>(delims_.size()) && delims_[current].removed) ++current;
    if (current >= static_cast<int>(delims_.size())) current = -1;
    while (current >= 0) {
      Delimiter& closer = delims_[current];
      if (!closer.canClose || (closer.needsPair && closer.count < 2)) {
        current = closer.next;
        continue;
      }
      int& floor = openersBottom[kindIndex(closer.ch)][closer.needsPair ? 1 : 0]
                                [closer.original % 3][closer.canOpen ? 1 : 0];
      int opener = closer.prev;
      for (; opener > floor; opener = delims_[opener].prev) {
        const Delimiter& o = delims_[opener];
        if (o.ch != closer.ch || !o.canOpen) continue;
        bool oddMatch = (o.canClose || closer.canOpen) && (o.original + closer.original) % 3 == 0 &&
                        !(o.original % 3 == 0 && closer.original % 3 == 0);
        if (!oddMatch && (!closer.needsPair || o.count >= 2)) break;
      }
      if (opener <= floor) {
        floor = closer.prev;
        int next = closer.next;
        if (!closer.canOpen) unlinkDelimiter(current);
        current = next;
        continue;
      }
      Delimiter& o = delims_[opener];
      int use = closer.count >= 2 && o.count >= 2 ? 2 : 1;
      Kind kind = use == 1 ? Kind::kEmphasis : closer.ch == '~' ? Kind::kStrikethrough : Kind::kStrong;
      o.count -= use;
      closer.count -= use;
      tree_[o.node].text.length -= static_cast<std::uint32_t>(use);
      tree_[closer.node].text.offset += static_cast<std::uint32_t>(use);
      tree_[closer.node].text.length -= static_cast<std::uint32_t>(use);
      std::int32_t wrapper = tree_.add(kind);
      tree_.insertAfter(o.node, wrapper);
      tree_.adoptFollowing(wrapper, closer.node);
      for (int d = o.next; d != current;) {
        int next = delims_[d].next;
        unlinkDelimiter(d);
        d = next;
      }
      if (o.count == 0) {
        tree_.remove(o.node);
        unlinkDelimiter(opener);
      }
      if (closer.count == 0) {
        int next = closer.next;
        tree_.remove(closer.node);
        unlinkDelimiter(current);
        current = next;
      }
    }
    while (tail_ >= static_cast<int>(bottom)) unlinkDelimiter(tail_);
  }

  // --- Links and images.

  void openBracket(bool image) {
    std::size_t start = pos_;
    std::size_t after = pos_ + (image ? 2 : 1);
    flushText(start);
    std::int32_t node = appendText(start, after);
    brackets_.push_back(
        Bracket{node, after, image, delims_.size(), links_, opens_, closes_});
    ++opens_;
    resumeAt(after);
  }

  // Where a link points, its texts in the tree's arena.
  struct Target {
    Span destination;
    Span title;
    bool hasTitle = false;
  };

  void closeBracket() {
    std::size_t close = pos_;
    if (brackets_.empty()) {
      ++pos_;
      return;
    }
    Bracket b = brackets_.back();
    brackets_.pop_back();
    std::uint32_t closesBefore = closes_++;
    // A link may not contain another link.
    if (!b.image && b.linksBefore != links_) {
      ++pos_;
      return;
    }
    Target target;
    bool byReference = false;
    std::size_t end = inlineTarget(close + 1, target);
    if (end == kNone) {
      byReference = true;
      end = referenceTarget(b, close, closesBefore, target);
    }
    if (end == kNone) {
      ++pos_;
      return;
    }
    flushText(close);
    processEmphasis(b.delimiterBottom);
    delims_.resize(b.delimiterBottom);
    std::int32_t node = tree_.add(b.image ? Kind::kImage : Kind::kLink);
    tree_.insertAfter(b.node, node);
    tree_.adoptFollowing(node, -1);
    tree_.remove(b.node);
    Node& n = tree_[node];
    n.attr = target.destination;
    n.text = target.title;
    // An image by reference always shows its title, even an empty one.
    if (target.hasTitle || (b.image && byReference)) n.flags |= kHasTitle;
    if (b.image) {
      // The alternative text is the source between the brackets, unparsed.
      n.first = -1;
      std::int32_t alt = tree_.add(Kind::kText);
      tree_[alt].text = sourceSpan(b.start, close);
      tree_.append(node, alt);
    } else {
      ++links_;
      if (showsDestination(node)) tree_[node].flags |= kShowsAddress;
    }
    resumeAt(end);
  }

  // Whether the text of `link` is plain text, an address found in it
  // included, that reads as its destination.
  bool showsDestination(std::int32_t link) const {
    std::string_view rest = tree_.view(tree_[link].attr);
    if (tree_[link].first < 0) return false;
    for (std::int32_t child = tree_[link].first; child >= 0; child = tree_[child].next) {
      const Node& c = tree_[child];
      std::int32_t text = c.kind == Kind::kLink ? c.first : child;
      for (; text >= 0; text = text == child ? -1 : tree_[text].next) {
        if (tree_[text].kind != Kind::kText) return false;
        std::string_view piece = tree_.view(tree_[text].text);
        if (!rest.starts_with(piece)) return false;
        rest.remove_prefix(piece.size());
      }
    }
    return rest.empty();
  }

  // "(destination "title")" at `pos`.
  std::size_t inlineTarget(std::size_t pos, Target& target) {
    const std::size_t n = src_.size();
    if (pos >= n || src_[pos] != '(') return kNone;
    std::size_t i = skipSpacesAndLineEnd(src_, pos + 1);
    if (i < n && src_[i] == ')') return i + 1;
    std::string_view destination;
    std::size_t e = scanLinkDestination(src_, i, destination);
    if (e == kNone) return kNone;
    std::string title;
    std::size_t j = skipSpacesAndLineEnd(src_, e);
    if (j > e && j < n) {
      std::size_t t = scanLinkTitle(src_, j, title);
      if (t != kNone) {
        target.hasTitle = true;
        j = skipSpacesAndLineEnd(src_, t);
      }
    }
    if (j >= n || src_[j] != ')') {
      target = Target{};
      return kNone;
    }
    if (destination.find('\\') == kNone) {
      std::size_t from = static_cast<std::size_t>(destination.data() - src_.data());
      target.destination = sourceSpan(from, from + destination.size());
    } else {
      std::string unescaped;
      appendUnescaped(unescaped, destination);
      target.destination = tree_.store(unescaped);
    }
    target.title = tree_.store(title);
    return j + 1;
  }

  // "[label]", "[]" or nothing after the closing bracket at `close`.
  std::size_t referenceTarget(const Bracket& b, std::size_t close, std::uint32_t closesBefore,
                              Target& target) {
    if (refs_.empty()) return kNone;
    std::string_view label;
    std::size_t end = scanLinkLabel(src_, close + 1, label);
    if (end == kNone) {
      // Collapsed "[]" or shortcut: the text itself is the label, provided
      // it holds no bracket.
      end = src_.compare(close + 1, 2, "[]") == 0 ? close + 3 : close + 1;
      bool bracketInside = opens_ > b.opensBefore + 1 || closesBefore > b.closesBefore;
      if (bracketInside || close - b.start > kMaxLabelLength) return kNone;
      label = std::string_view(src_).substr(b.start, close - b.start);
    }
    std::optional<Reference> ref = refs_.find(label);
    if (!ref) return kNone;
    // The definition's texts stay with the definitions; the link's go with
    // the tree.
    target = Target{tree_.refer(refs_.view(ref->destination)), tree_.store(refs_.view(ref->title)),
                    ref->hasTitle};
    return end;
  }

  // --- Autolinks "<scheme:...>" and "<user@host>", else raw HTML.

  void angleBracket() {
    std::size_t start = pos_;
    std::size_t end = uriAutolink(start);
    bool email = false;
    if (end == kNone) {
      end = emailAutolink(start);
      email = end != kNone;
    }
    if (end != kNone) {
      std::string_view address = std::string_view(src_).substr(start + 1, end - start - 2);
      std::string destination = email ? "mailto:" : "";
      destination += address;
      flushText(start);
      appendLink(destination, start + 1, end - 1);
      resumeAt(end);
      return;
    }
    end = scanHtmlTag(src_, start, finder_);
    if (end == kNone) {
      ++pos_;
      return;
    }
    flushText(start);
    std::int32_t node = append(Kind::kHtmlInline);
    tree_[node].text = sourceSpan(start, end);
    resumeAt(end);
  }

  std::size_t uriAutolink(std::size_t start) const {
    std::size_t i = start + 1;
    std::size_t scheme = i;
    while (i < src_.size() && i - scheme <= 32 &&
           (isAsciiAlnum(src_[i]) || src_[i] == '+' || src_[i] == '.' || src_[i] == '-')) {
      ++i;
    }
    std::size_t length = i - scheme;
    if (length < 2 || length > 32 || !isAsciiAlnum(src_[scheme]) ||
        (src_[scheme] >= '0' && src_[scheme] <= '9') || i >= src_.size() || src_[i] != ':') {
      return kNone;
    }
    for (++i; i < src_.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(src_[i]);
      if (c == '>') return i + 1;
      if (c == '<' || c <= ' ' || c == 0x7f) return kNone;
    }
    return kNone;
  }

  std::size_t emailAutolink(std::size_t start) const {
    static constexpr std::string_view kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
    std::size_t i = start + 1;
    std::size_t local = i;
    while (i < src_.size() && (isAsciiAlnum(src_[i]) || kLocalExtra.find(src_[i]) != kNone)) ++i;
    if (i == local || i >= src_.size() || src_[i] != '@') return kNone;
    ++i;
    for (;;) {
      std::size_t label = i;
      while (i < src_.size() && i - label < 63 && (isAsciiAlnum(src_[i]) || src_[i] == '-')) ++i;
      if (i == label || src_[label] == '-' || src_[i - 1] == '-') return kNone;
      if (i < src_.size() && src_[i] == '.') {
        ++i;
        continue;
      }
      return i < src_.size() && src_[i] == '>' ? i + 1 : kNone;
    }
  }

  // A link to `destination` showing the source from `textFrom` to `textTo`.
  // The backslashes at `escapes` (ascending) are dropped, and the characters
  // they escape are runs of their own, as in any other text.
  void appendLink(const std::string& destination, std::size_t textFrom, std::size_t textTo,
                  const std::vector<std::size_t>& escapes = {}) {
    std::int32_t link = append(Kind::kLink);
    tree_[link].attr = tree_.store(destination);
    tree_[link].flags |= kShowsAddress;
    auto appendChild = [&](std::size_t from, std::size_t to, std::uint8_t flags) {
      if (to == from) return;
      std::int32_t text = tree_.add(Kind::kText);
      tree_[text].text = sourceSpan(from, to);
      tree_[text].flags = flags;
      tree_.append(link, text);
    };
    for (std::size_t backslash : escapes) {
      appendChild(textFrom, backslash, 0);
      appendChild(backslash + 1, backslash + 2, kOwnRun);
      textFrom = backslash + 2;
    }
    appendChild(textFrom, textTo, 0);
  }

  // Whether `text`, a few bytes, stands at `at`: compared in place, as a
  // call to compare them costs more than the comparison.
  bool followedBy(std::size_t at, std::string_view text) const {
    if (src_.size() - at < text.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (src_[at + k] != text[k]) return false;
    }
    return true;
  }

  // An address such as "https://example.com/x" in running text, found at
  // its colon: the scheme must stand right before it in the pending text,
  // at the start of a word. Trailing punctuation and unbalanced closing
  // parentheses stay outside. A backslash escape in the address stands for
  // its character, in the destination and in the text alike (exports escape
  // "_" and "&" in addresses); a backslash before a line end stays the hard
  // break it is.
  void bareLink() {
    std::size_t colon = pos_;
    std::size_t start = kNone;
    std::size_t contentStart = 0;
    for (const BareScheme& scheme : kBareSchemes) {
      std::size_t n = scheme.name.size();
      if (colon < textStart_ + n) continue;
      std::size_t s = colon - n;
      bool matches = std::equal(scheme.name.begin(), scheme.name.end(), src_.begin() + static_cast<std::ptrdiff_t>(s),
                                [](char a, char b) { return a == lower(b); });
      if (!matches || (s > 0 && isAsciiAlnum(src_[s - 1]))) continue;
      if (!followedBy(colon + 1, scheme.afterColon)) continue;
      start = s;
      contentStart = colon + 1 + scheme.afterColon.size();
      break;
    }
    if (start == kNone) {
      ++pos_;
      return;
    }
    std::size_t end = contentStart;
    int parens = 0;
    // Inside brackets, a ']' may close a link text around the address.
    bool inBrackets = !brackets_.empty();
    std::vector<std::size_t> escapes;  // where an escaping backslash stands
    // Each character of the address ends at `end`: its last byte is the
    // character, escaped or not.
    while (end < src_.size() && !isWhite(src_[end]) && src_[end] != '<' &&
           !(inBrackets && src_[end] == ']')) {
      if (src_[end] == '\\' && end + 1 < src_.size()) {
        if (src_[end + 1] == '\n') break;
        if (isAsciiPunct(src_[end + 1])) escapes.push_back(end++);
      }
      if (src_[end] == '(') ++parens;
      if (src_[end] == ')') --parens;
      ++end;
    }
    static constexpr std::string_view kTrailing = "?!.,:;*_~'\"";
    while (end > contentStart) {
      char c = src_[end - 1];
      std::size_t width = !escapes.empty() && escapes.back() == end - 2 ? 2 : 1;
      if (kTrailing.find(c) != kNone) {
        end -= width;
      } else if (c == ')' && parens < 0) {
        ++parens;
        end -= width;
      } else {
        break;
      }
      if (width == 2) escapes.pop_back();
    }
    if (end == contentStart) {
      ++pos_;
      return;
    }
    std::string destination;
    std::size_t from = start;
    for (std::size_t backslash : escapes) {
      destination.append(src_, from, backslash - from);
      from = backslash + 1;
    }
    destination.append(src_, from, end - from);
    flushText(start);
    appendLink(destination, start, end, escapes);
    resumeAt(end);
  }

  // --- Math: "$...$" inline, "$$...$$" display; nothing inside is parsed.

  void math() {
    std::size_t start = pos_;
    bool display = start + 1 < src_.size() && src_[start + 1] == '$';
    std::size_t open = display ? 2 : 1;
    std::size_t close = finder_.find(display ? "$$" : "$", start + open);
    if (close == kNone) {
      pos_ += open;
      return;
    }
    flushText(start);
    std::int32_t node = append(display ? Kind::kMathDisplay : Kind::kMathInline);
    tree_[node].text = sourceSpan(start + open, close);
    resumeAt(close + open);
  }

  Tree& tree_;
  const ReferenceMap& refs_;
  // The leaf's raw text: in the source, or else a copy, as the arena may
  // move while the leaf's nodes add to it.
  std::string_view src_;
  std::string copy_;
  std::uint32_t srcOffset_ = 0;
  std::int32_t leaf_ = 0;
  ForwardFinder finder_{std::string_view()};
  std::vector<Delimiter> delims_;
  int tail_ = -1;
  std::vector<Bracket> brackets_;
  std::vector<std::pair<std::size_t, std::size_t>> backtickRuns_;  // (length, start)
  bool backticksIndexed_ = false;
  std::uint32_t links_ = 0;
  std::uint32_t opens_ = 0;
  std::uint32_t closes_ = 0;
  std::size_t pos_ = 0;
  std::size_t textStart_ = 0;
};

InlineParser::InlineParser(Tree& tree, const ReferenceMap& references)
    : impl_(std::make_unique<Impl>(tree, references)) {}

InlineParser::~InlineParser() = default;

void InlineParser::parse(std::int32_t leaf) { impl_->parse(leaf); }

}  // namespace markdown
