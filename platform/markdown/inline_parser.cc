#include "platform/markdown/inline_parser.h"

#include <algorithm>
#include <iterator>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/markdown/byte_set.h"
#include "platform/markdown/entities.h"
#include "platform/markdown/html_syntax.h"
#include "platform/markdown/link_syntax.h"
#include "platform/markdown/memory_budget.h"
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
// An image's '!' is found by its bracket.
using ActiveScanner = ByteScanner<AnyOf<'\n', '\\', '&', '`', '*', '_', '~', '[', ']', '<', '$', ':'>>;

// Schemes of addresses recognised in running text, each with what must
// follow its colon.
struct BareScheme {
  std::string_view name;
  std::string_view afterColon;
};
constexpr BareScheme kBareSchemes[] = {
    {"http", "//"}, {"https", "//"}, {"ftp", "//"}, {"mailto", ""}};
// bareLink() passes over a colon after any other last letter.
static_assert(std::all_of(std::begin(kBareSchemes), std::end(kBareSchemes), [](const BareScheme& s) {
  return s.name.back() == 'p' || s.name.back() == 's' || s.name.back() == 'o';
}));

// The pieces gathered before a batch goes out while nothing can change them
// any more: enough that a batch costs little beside its pieces.
constexpr std::size_t kBatchPieces = 256;

// A character reference at `pos` (which holds '&'): the position after its
// ';' and what it stands for (a code point, or a name to look up), or npos.
struct CharacterReference {
  std::size_t end = kNone;
  char32_t codePoint = 0;
  bool named = false;
};
CharacterReference scanCharacterReference(std::string_view s, std::size_t pos) {
  std::size_t i = pos + 1;
  const std::size_t n = s.size();
  CharacterReference ref;
  if (i < n && s[i] == '#') {
    ++i;
    bool hex = i < n && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    std::size_t digits = i;
    char32_t value = 0;
    while (i < n && i - digits < (hex ? 6u : 7u)) {
      char c = lower(s[i]);
      int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
      ++i;
    }
    if (i == digits || i >= n || s[i] != ';') return ref;
    if (value == 0 || value > 0x10FFFF) value = unicode::kReplacement;
    ref.codePoint = value;
  } else {
    std::size_t name = i;
    while (i < n && i - name <= 32 && isAsciiAlnum(s[i])) ++i;
    std::string ignored;
    if (i == name || i >= n || s[i] != ';' || !lookupNamedReference(s.substr(name, i - name), ignored)) {
      return ref;
    }
    ref.named = true;
  }
  ref.end = i + 1;
  return ref;
}

// An emphasis delimiter that may still open or close: its piece, the
// neighbours in the list of such delimiters, and what is left of its run.
struct Delimiter {
  std::uint32_t piece;
  std::int32_t prev;
  std::int32_t next;
  std::uint32_t count;  // characters not used yet
  char ch;
  std::uint8_t originalMod3;  // the run's length as written, modulo 3
  bool canOpen;
  bool canClose;
  // A letter or digit follows: the run closes only strong emphasis or
  // strikethrough, never a single character.
  bool needsPair;
  bool removed;
};

struct Bracket {
  std::uint32_t piece;        // the piece "[" or "![", text until it opens a link
  std::uint32_t delimiterBottom;
  std::uint32_t linksBefore;  // links formed before this bracket
  std::uint32_t opensBefore;  // brackets opened before this one
  std::uint32_t closesBefore;  // ']' seen before this bracket
  bool image;
};

// For each kind of closer, the piece at or before which no opener can match
// it (none has so far): by character, need of a pair, length modulo 3 and
// whether the closer can open too.
struct OpenerFloors {
  std::int64_t at[3][2][3][2];
  void reset(std::int64_t floor) {
    for (auto& a : at) {
      for (auto& b : a) {
        for (auto& c : b) c[0] = c[1] = floor;
      }
    }
  }
};

}  // namespace

class InlineParser::Impl {
 public:
  explicit Impl(ReferenceMap& refs) : refs_(refs) {}

  void parse(std::string_view content, InlineSink& sink) {
    src_ = content;
    sink_ = &sink;
    finder_.reset(src_);
    clearBatch();
    brackets_.clear();
    backticks_.reset();
    links_ = opens_ = closes_ = 0;
    pos_ = textStart_ = 0;

    try {
      const std::size_t n = src_.size();
      ActiveScanner active(src_.data(), src_.data() + n);
      while (pos_ < n) {
        pos_ = static_cast<std::size_t>(active.next(src_.data() + pos_) - src_.data());
        if (pos_ >= n) break;
        dispatch();
        if (pieces_.size() >= kBatchPieces && tail_ < 0 && brackets_.empty()) handOut(textStart_);
      }
      brackets_.clear();
      processDeferred();
      handOut(static_cast<std::uint32_t>(n));
    } catch (BudgetExceeded& e) {
      if (e.inlineContent.empty()) e.inlineContent = content;
      throw;
    }
  }

 private:
  // --- Pieces.

  std::uint32_t addPiece(PieceKind kind, std::size_t start, std::size_t end, std::uint32_t a = 0,
                         std::uint8_t flags = 0) {
    budgeted(pieces_).push_back(Piece{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), a,
                                      kNoTag, kind, flags});
    return static_cast<std::uint32_t>(pieces_.size() - 1);
  }

  // A construct ends at `end`: the text after it starts there.
  void resumeAt(std::size_t end) { pos_ = textStart_ = end; }

  // Hands out the pieces gathered and the text before `textEnd`, when
  // nothing can change them any more, and starts a new batch.
  void handOut(std::size_t textEnd) {
    InlineBatch batch{src_, pieces_.data(), pieces_.size(), static_cast<std::uint32_t>(textEnd),
                      tags_.data(), linkTargets_.data()};
    sink_->pieces(batch);
    clearBatch();
  }

  void clearBatch() {
    if (pieces_.empty() && delims_.empty() && tags_.empty() && !floorsSet_) return;
    pieces_.clear();
    delims_.clear();
    tags_.clear();
    linkTargets_.clear();
    if (!texts_.empty()) texts_.clear();
    tail_ = -1;
    firstUnprocessed_ = 0;
    if (floorsSet_) {
      floors_.reset(-1);
      floorsSet_ = false;
    }
  }

  // --- Dispatch on the byte at pos_. Each handler either adds a piece and
  // moves on past it, or leaves the byte in the pending text.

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
      case '[': openBracket(pos_ > textStart_ && src_[pos_ - 1] == '!'); return;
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
    if (pos_ - e >= 2) {
      addPiece(PieceKind::kHardBreak, e, pos_ + 1);
      resumeAt(pos_ + 1);
    } else {
      addPiece(PieceKind::kSkip, e, pos_);
      textStart_ = pos_;
      ++pos_;
    }
  }

  void backslash() {
    std::size_t next = pos_ + 1;
    if (next < src_.size() && src_[next] == '\n') {
      addPiece(PieceKind::kHardBreak, pos_, next + 1);
      resumeAt(next + 1);
    } else if (next < src_.size() && isAsciiPunct(src_[next])) {
      addPiece(PieceKind::kEscaped, pos_, next + 1);
      resumeAt(next + 1);
    } else {
      ++pos_;
    }
  }

  void characterReference() {
    CharacterReference ref = scanCharacterReference(src_, pos_);
    if (ref.end == kNone) {
      ++pos_;
      return;
    }
    addPiece(PieceKind::kEntity, pos_, ref.end, static_cast<std::uint32_t>(ref.codePoint),
             ref.named ? kNamedReference : 0);
    resumeAt(ref.end);
  }

  // --- Code spans: a closing run of exactly as many backticks.

  // Finds closing runs of backticks scanning forward; a search that reaches
  // the end notes the last run of each length, so that a later search for
  // a length without a run further on fails at once.
  class BacktickRuns {
   public:
    void reset() {
      if (!noted_ && !scannedToEnd_) return;
      noted_ = scannedToEnd_ = false;
      lastShort_.fill(0);
      lastLong_.clear();
    }
    // The start of the first run of exactly `length` backticks at or after
    // `from` in `s`, or npos.
    std::size_t find(std::string_view s, std::size_t from, std::size_t length) {
      if (scannedToEnd_ && lastStart(length) < from + 1) return kNone;
      for (std::size_t i = s.find('`', from); i != kNone; i = s.find('`', i)) {
        std::size_t start = i;
        while (i < s.size() && s[i] == '`') ++i;
        if (i - start == length) return start;
        note(i - start, start);
      }
      scannedToEnd_ = true;
      return kNone;
    }

   private:
    // Starts are kept plus one, so that 0 says none.
    std::size_t lastStart(std::size_t length) const {
      if (length < lastShort_.size()) return lastShort_[length];
      auto it = std::lower_bound(lastLong_.begin(), lastLong_.end(), std::make_pair(length, std::size_t{0}));
      return it != lastLong_.end() && it->first == length ? it->second : 0;
    }
    void note(std::size_t length, std::size_t start) {
      noted_ = true;
      if (length < lastShort_.size()) {
        lastShort_[length] = std::max(lastShort_[length], start + 1);
        return;
      }
      auto it = std::lower_bound(lastLong_.begin(), lastLong_.end(), std::make_pair(length, std::size_t{0}));
      if (it != lastLong_.end() && it->first == length) {
        it->second = std::max(it->second, start + 1);
      } else {
        lastLong_.insert(it, {length, start + 1});
      }
    }

    bool scannedToEnd_ = false;
    bool noted_ = false;
    std::array<std::size_t, 16> lastShort_{};
    // Longer runs, by length: a text of n bytes has runs of fewer than
    // sqrt(2n) lengths.
    std::vector<std::pair<std::size_t, std::size_t>> lastLong_;
  };

  void codeSpan() {
    std::size_t start = pos_;
    std::size_t end = start;
    while (end < src_.size() && src_[end] == '`') ++end;
    std::size_t length = end - start;
    std::size_t closer = backticks_.find(src_, end, length);
    if (closer == kNone) {
      pos_ = end;  // no closer: the backticks are text
      return;
    }
    addPiece(PieceKind::kCode, start, closer + length, static_cast<std::uint32_t>(length));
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
    d.count = static_cast<std::uint32_t>(end - start);
    d.originalMod3 = static_cast<std::uint8_t>(d.count % 3);
    if (ch == '_') {
      d.canOpen = leftFlanking && (!rightFlanking || isAsciiPunct(before));
      d.canClose = rightFlanking && (!leftFlanking || isAsciiPunct(after));
    } else {
      d.canOpen = leftFlanking;
      d.canClose = rightFlanking;
    }
    d.needsPair = !isWhite(after) && !isAsciiPunct(after);
    resumeAt(end);
    if (!d.canOpen && !d.canClose) return;  // plain text
    d.piece = addPiece(PieceKind::kDelimiter, start, end, kNoTag);
    d.prev = tail_;
    d.next = -1;
    int index = static_cast<int>(delims_.size());
    if (tail_ >= 0) delims_[tail_].next = index;
    tail_ = index;
    budgeted(delims_).push_back(d);
    // Outside brackets a closer is matched at once, as it would be at the
    // end: whether it matches depends on the delimiters before it alone.
    // Within brackets it waits, as a link there keeps its delimiters to
    // itself.
    if (brackets_.empty()) processDeferred();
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

  std::int64_t pieceOf(int delimiter) const {
    return delimiter < 0 ? std::int64_t{-1} : std::int64_t{delims_[delimiter].piece};
  }

  // Matches the closers among the delimiters from index `from` on with the
  // openers before them (above the floors), in order.
  void matchClosers(std::size_t from, OpenerFloors& floors) {
    int current = static_cast<int>(from);
    while (current < static_cast<int>(delims_.size()) && delims_[current].removed) ++current;
    if (current >= static_cast<int>(delims_.size())) current = -1;
    while (current >= 0) {
      Delimiter& closer = delims_[current];
      if (!closer.canClose || (closer.needsPair && closer.count < 2)) {
        current = closer.next;
        continue;
      }
      std::int64_t& floor = floors.at[kindIndex(closer.ch)][closer.needsPair ? 1 : 0]
                                     [closer.originalMod3][closer.canOpen ? 1 : 0];
      int opener = closer.prev;
      for (; opener >= 0 && delims_[opener].piece > floor; opener = delims_[opener].prev) {
        const Delimiter& o = delims_[opener];
        if (o.ch != closer.ch || !o.canOpen) continue;
        bool oddMatch = (o.canClose || closer.canOpen) && (o.originalMod3 + closer.originalMod3) % 3 == 0 &&
                        !(o.originalMod3 == 0 && closer.originalMod3 == 0);
        if (!oddMatch && (!closer.needsPair || o.count >= 2)) break;
      }
      if (opener < 0 || delims_[opener].piece <= floor) {
        floor = pieceOf(closer.prev);
        int next = closer.next;
        if (!closer.canOpen) unlinkDelimiter(current);
        current = next;
        continue;
      }
      Delimiter& o = delims_[opener];
      std::uint32_t use = closer.count >= 2 && o.count >= 2 ? 2 : 1;
      o.count -= use;
      closer.count -= use;
      addTag(o.piece, closer.piece, use);
      for (int d = o.next; d != current;) {
        int next = delims_[d].next;
        unlinkDelimiter(d);
        d = next;
      }
      if (o.count == 0) unlinkDelimiter(opener);
      if (closer.count == 0) {
        int next = closer.next;
        unlinkDelimiter(current);
        current = next;
      }
    }
  }

  // Records a match: the opener's new tag wraps those before it, the
  // closer's follows its earlier ones.
  void addTag(std::uint32_t opener, std::uint32_t closer, std::uint32_t use) {
    std::uint32_t tag = static_cast<std::uint32_t>(tags_.size());
    Piece& c = pieces_[closer];
    if (c.b == kNoTag) {
      c.b = tag;
    } else {
      tags_.back() &= ~kTagLastClose;  // the closer's previous match
    }
    budgeted(tags_).push_back(pieces_[opener].a | (use == 2 ? kTagDouble : 0) | kTagLastClose);
    pieces_[opener].a = tag;
  }

  // Matches the closers not matched yet, as every bracket is closed, and
  // drops the delimiters that can match nothing further on.
  void processDeferred() {
    if (firstUnprocessed_ == delims_.size()) return;
    floorsSet_ = true;
    matchClosers(firstUnprocessed_, floors_);
    while (!delims_.empty() && delims_.back().removed) delims_.pop_back();
    firstUnprocessed_ = delims_.size();
  }

  // --- Links and images.

  // A bracket at pos_, with the '!' before it for an image.
  void openBracket(bool image) {
    std::size_t start = pos_ - (image ? 1 : 0);
    std::size_t after = pos_ + 1;
    std::uint32_t piece = addPiece(PieceKind::kText, start, after);
    budgeted(brackets_).push_back(Bracket{piece, static_cast<std::uint32_t>(delims_.size()), links_, opens_,
                                          closes_, image});
    ++opens_;
    resumeAt(after);
  }

  // A bracket that opened no link: its delimiters wait no more when it was
  // the last open one.
  void dropBracket() {
    if (brackets_.empty()) processDeferred();
  }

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
      dropBracket();
      return;
    }
    LinkTarget target;
    bool byReference = false;
    std::size_t end = inlineTarget(close + 1, target);
    if (end == kNone) {
      byReference = true;
      end = referenceTarget(b, close, closesBefore, target);
    }
    if (end == kNone) {
      ++pos_;
      dropBracket();
      return;
    }
    // The delimiters within the link match among themselves, and no others.
    OpenerFloors floors;
    floors.reset(b.piece);
    matchClosers(b.delimiterBottom, floors);
    while (tail_ >= static_cast<int>(b.delimiterBottom)) unlinkDelimiter(tail_);
    delims_.resize(b.delimiterBottom);
    std::size_t bracketStart = pieces_[b.piece].start;
    std::size_t textStart = pieces_[b.piece].end;
    // An image by reference always shows its title, even an empty one.
    target.hasTitle = target.hasTitle || (b.image && byReference);
    std::uint32_t link = static_cast<std::uint32_t>(linkTargets_.size());
    if (b.image) {
      // The alternative text is the source between the brackets, unparsed.
      target.altStart = static_cast<std::uint32_t>(textStart);
      target.altEnd = static_cast<std::uint32_t>(close);
      pieces_.resize(b.piece + 1);
      pieces_[b.piece] = Piece{static_cast<std::uint32_t>(bracketStart), static_cast<std::uint32_t>(end), link,
                               kNoTag, PieceKind::kImage, 0};
    } else {
      ++links_;
      target.showsAddress = showsDestination(b.piece, close, target.destination);
      pieces_[b.piece].kind = PieceKind::kLinkOpen;
      pieces_[b.piece].a = link;
      addPiece(PieceKind::kLinkClose, close, end);
    }
    budgeted(linkTargets_).push_back(target);
    resumeAt(end);
    if (brackets_.empty()) processDeferred();
  }

  // Whether the text of the link opened by piece `open` and closed at
  // `close` is plain text, an address found in it included, that reads as
  // its destination.
  bool showsDestination(std::uint32_t open, std::size_t close, std::string_view destination) const {
    std::string_view rest = destination;
    bool any = false;
    auto take = [&rest, &any](std::string_view text) {
      any = true;
      if (!rest.starts_with(text)) return false;
      rest.remove_prefix(text.size());
      return true;
    };
    std::size_t at = pieces_[open].end;
    std::string decoded;
    for (std::size_t i = open + 1; i < pieces_.size(); ++i) {
      const Piece& p = pieces_[i];
      if (p.start > at && !take(src_.substr(at, p.start - at))) return false;
      switch (p.kind) {
        case PieceKind::kText:
        case PieceKind::kDelimiter:
          // A delimiter with tags stands for emphasis, no text.
          if (p.kind == PieceKind::kDelimiter && (p.a != kNoTag || p.b != kNoTag)) return false;
          if (!take(src_.substr(p.start, p.end - p.start))) return false;
          break;
        case PieceKind::kSkip: break;
        case PieceKind::kEscaped:
          if (!take(src_.substr(p.end - 1, 1))) return false;
          break;
        case PieceKind::kEntity:
          decoded.clear();
          appendReferenceText(src_, p, decoded);
          if (!take(decoded)) return false;
          break;
        case PieceKind::kAutolink:
          if (!take(src_.substr(p.start + 1, p.end - p.start - 2))) return false;
          break;
        case PieceKind::kBareLink:
          for (std::string_view part : bareLinkParts(p)) {
            if (!take(part)) return false;
          }
          break;
        default: return false;
      }
      at = p.end;
    }
    if (close > at && !take(src_.substr(at, close - at))) return false;
    return any && rest.empty();
  }

  // The text of a bare link, without the backslashes that escape its
  // characters.
  std::vector<std::string_view> bareLinkParts(const Piece& p) const {
    std::vector<std::string_view> parts;
    std::size_t from = p.start;
    for (std::size_t i = p.start; i < p.end; ++i) {
      if (src_[i] == '\\' && i + 1 < p.end && isAsciiPunct(src_[i + 1])) {
        parts.push_back(src_.substr(from, i - from));
        from = ++i;
      }
    }
    parts.push_back(src_.substr(from, p.end - from));
    return parts;
  }

  // A text the links of the batch point to: kept until the batch goes out.
  std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }

  // "(destination "title")" at `pos`.
  std::size_t inlineTarget(std::size_t pos, LinkTarget& target) {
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
      target = LinkTarget{};
      return kNone;
    }
    if (destination.find('\\') == kNone) {
      target.destination = destination;
    } else {
      std::string unescaped;
      appendUnescaped(unescaped, destination);
      target.destination = keep(std::move(unescaped));
    }
    if (!title.empty()) target.title = keep(std::move(title));
    return j + 1;
  }

  // "[label]", "[]" or nothing after the closing bracket at `close`.
  std::size_t referenceTarget(const Bracket& b, std::size_t close, std::uint32_t closesBefore,
                              LinkTarget& target) {
    if (refs_.empty()) return kNone;
    std::string_view label;
    std::size_t start = pieces_[b.piece].end;
    std::size_t end = scanLinkLabel(src_, close + 1, label);
    if (end == kNone) {
      // Collapsed "[]" or shortcut: the text itself is the label, provided
      // it holds no bracket.
      end = src_.compare(close + 1, 2, "[]") == 0 ? close + 3 : close + 1;
      bool bracketInside = opens_ > b.opensBefore + 1 || closesBefore > b.closesBefore;
      if (bracketInside || close - start > kMaxLabelLength) return kNone;
      label = src_.substr(start, close - start);
    }
    std::optional<Reference> ref = refs_.find(label);
    if (!ref) return kNone;
    // A text copied into the map is copied out: a later lookup that reads
    // ahead may move the map's copies.
    auto held = [this](Span s) {
      std::string_view text = refs_.view(s);
      return s.offset & kInArena ? keep(std::string(text)) : text;
    };
    target.destination = held(ref->destination);
    target.title = held(ref->title);
    target.hasTitle = ref->hasTitle;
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
      addPiece(PieceKind::kAutolink, start, end, 0, email ? kEmailAddress : 0);
      resumeAt(end);
      return;
    }
    end = scanHtmlTag(src_, start, finder_);
    if (end == kNone) {
      ++pos_;
      return;
    }
    addPiece(PieceKind::kHtml, start, end);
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
    // Every scheme ends in 'p', 's' or 'o': most colons in text follow
    // none of them.
    const char last = colon > textStart_ ? lower(src_[colon - 1]) : '\0';
    const bool mayEndScheme = last == 'p' || last == 's' || last == 'o';
    for (const BareScheme& scheme : kBareSchemes) {
      if (!mayEndScheme) break;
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
    addPiece(PieceKind::kBareLink, start, end);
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
    addPiece(display ? PieceKind::kMathDisplay : PieceKind::kMath, start, close + open);
    resumeAt(close + open);
  }

  ReferenceMap& refs_;
  InlineSink* sink_ = nullptr;
  std::string_view src_;
  ForwardFinder finder_{std::string_view()};
  BacktickRuns backticks_;
  // The batch: its pieces, the matches of its delimiters, its links and
  // the texts they point to.
  std::vector<Piece> pieces_;
  std::vector<std::uint32_t> tags_;
  std::vector<LinkTarget> linkTargets_;
  std::deque<std::string> texts_;
  // The delimiters that may still match, in a list through those of the
  // batch, and where the closers not matched yet begin.
  std::vector<Delimiter> delims_;
  int tail_ = -1;
  std::size_t firstUnprocessed_ = 0;
  OpenerFloors floors_;
  bool floorsSet_ = true;  // floors_ may hold others than none
  std::vector<Bracket> brackets_;
  std::uint32_t links_ = 0;
  std::uint32_t opens_ = 0;
  std::uint32_t closes_ = 0;
  std::size_t pos_ = 0;
  std::size_t textStart_ = 0;
};

InlineParser::InlineParser(ReferenceMap& references)
    : impl_(std::make_unique<Impl>(references)) {}

InlineParser::~InlineParser() = default;

void InlineParser::parse(std::string_view content, InlineSink& sink) { impl_->parse(content, sink); }

bool isDisplayMathOnly(std::string_view content) {
  if (content.size() < 4 || content[0] != '$' || content[1] != '$') return false;
  std::size_t close = content.find("$$", 2);
  return close != kNone && close + 2 == content.size();
}

void appendReferenceText(std::string_view content, const Piece& piece, std::string& out) {
  if (piece.flags & kNamedReference) {
    lookupNamedReference(content.substr(piece.start + 1, piece.end - piece.start - 2), out);
  } else {
    unicode::appendUtf8(out, static_cast<char32_t>(piece.a));
  }
}

}  // namespace markdown
