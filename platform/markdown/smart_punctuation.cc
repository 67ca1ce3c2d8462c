#include "platform/markdown/smart_punctuation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/markdown/byte_set.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace markdown {
namespace {

// A byte of the run, or kNone before its start and after its end.
constexpr int kNone = -1;

enum class CharClass : std::uint8_t { None, Space, Punctuation, Other };

// The class of each byte, at its value + 1; kNone's at 0.
constexpr std::array<CharClass, 257> kClasses = [] {
  std::array<CharClass, 257> t{};
  t[0] = CharClass::None;
  for (int c = 0; c < 256; ++c) {
    bool space = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
    bool punctuation = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') ||
                       (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    t[static_cast<std::size_t>(c + 1)] = space         ? CharClass::Space
                                         : punctuation ? CharClass::Punctuation
                                                       : CharClass::Other;
  }
  return t;
}();

CharClass classOf(int c) { return kClasses[static_cast<std::size_t>(c + 1)]; }

// Whether a quote opens, by the classes of the bytes before and after it:
// kOpens, kCloses, or kToggles (opens when its kind of quote is closed).
constexpr std::uint8_t kCloses = 0;
constexpr std::uint8_t kOpens = 1;
constexpr std::uint8_t kToggles = 2;
constexpr std::uint8_t kQuoteRules[4][4] = {
    // after: None, Space, Punctuation, Other
    {kToggles, kCloses, kCloses, kOpens},   // before: None
    {kOpens, kToggles, kOpens, kOpens},     // Space
    {kCloses, kCloses, kToggles, kOpens},   // Punctuation
    {kCloses, kCloses, kCloses, kCloses},   // Other
};

// What a letter after an apostrophe begins, at the byte's value + 1:
// kOneLetter for s t m d in either case; for r l v, the second letter of
// 're 'll 've in lower case; 0 for no contraction.
constexpr char kOneLetter = 1;
constexpr std::array<char, 257> kContractionStarts = [] {
  std::array<char, 257> t{};
  auto set = [&t](char letter, char value) {
    t[static_cast<std::size_t>(letter + 1)] = value;
    t[static_cast<std::size_t>(letter - ('a' - 'A') + 1)] = value;
  };
  for (char c : {'s', 't', 'm', 'd'}) set(c, kOneLetter);
  set('r', 'e');
  set('l', 'l');
  set('v', 'e');
  return t;
}();

// The marks of a quote, by [single][opens]; all as long.
constexpr char kQuoteMarks[2][2][8] = {{"&rdquo;", "&ldquo;"}, {"&rsquo;", "&lsquo;"}};

bool isWordBoundary(int c) { return classOf(c) != CharClass::Other; }

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The bytes at which some substitution may begin; every other byte is
// copied as it is.
using MarkBytes = AnyOf<'&', '<', '>', '"', '\'', '`', '(', '-', '.', '1', '2', '3', '4', '5', '6', '7',
                        '8', '9'>;

// The same bytes for ByteScanner, where the block's mask leaves out the
// common ones that begin nothing, judged by the bytes around them: a '.'
// neither before '.' nor before " .", a '-' or '`' not doubled, a '(' not
// before a letter of (c), (r) or (tm), a digit right after another (a
// fraction starts at a word boundary).
struct MarksOfBlock {
  static constexpr std::size_t kBlock = 16;
  static constexpr std::size_t kLookahead = 2;
  static constexpr bool kExact = false;
  static bool contains(char c) { return MarkBytes::contains(c); }
#if defined(__SSE2__)
  // The marks among the sixteen bytes at `p`.
  static std::uint32_t mask(const char* p) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Most blocks of prose hold no byte from '"' to '>' but commas, nor
    // '`': they begin nothing, and one range test tells.
    __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8('"')), _mm_set1_epi8('>' - '"')),
                                     _mm_sub_epi8(bytes, _mm_set1_epi8('"')));
    __m128i maybe = _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), inRange),
                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('`')));
    if (_mm_movemask_epi8(maybe) == 0) return 0;
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i afterNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // '"' and '&' differ in one bit, and so do '<' and '>': one comparison
    // takes each pair.
    __m128i any = _mm_or_si128(_mm_or_si128(is(_mm_or_si128(bytes, _mm_set1_epi8(4)), '&'),
                                            is(_mm_or_si128(bytes, _mm_set1_epi8(2)), '>')),
                               is(bytes, '\''));
    __m128i dot = is(bytes, '.');
    __m128i doubled = _mm_and_si128(_mm_cmpeq_epi8(bytes, next),
                                    _mm_or_si128(_mm_or_si128(is(bytes, '-'), is(bytes, '`')), dot));
    __m128i spacedDots = _mm_and_si128(dot, _mm_and_si128(is(next, ' '), is(afterNext, '.')));
    __m128i lowerNext = _mm_or_si128(next, _mm_set1_epi8(0x20));
    __m128i symbol = _mm_and_si128(is(bytes, '('), _mm_or_si128(_mm_or_si128(is(lowerNext, 'c'), is(lowerNext, 'r')),
                                                               is(lowerNext, 't')));
    // Digits: distance from '0', unsigned, at most 9; those of 1 to 9 begin a fraction.
    __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero);
    __m128i oneToNine = _mm_andnot_si128(is(bytes, '0'), digit);
    std::uint32_t afterDigit = static_cast<std::uint32_t>(_mm_movemask_epi8(digit)) << 1;
    any = _mm_or_si128(_mm_or_si128(any, doubled), _mm_or_si128(spacedDots, symbol));
    return (static_cast<std::uint32_t>(_mm_movemask_epi8(any)) |
            (static_cast<std::uint32_t>(_mm_movemask_epi8(oneToNine)) & ~afterDigit)) & 0xFFFF;
  }
#endif
};

// Two blocks in one: the marks of prose stand a few words apart, and each
// block searched to its end costs a missed branch.
using Marks = Wide<MarksOfBlock>;

// The substitutions over one run. Positions are byte offsets into it.
class RunRewriter {
 public:
  RunRewriter(std::string_view run, HtmlOut& out, bool& doubleOpen,
              bool& singleOpen)
      : run_(run), out_(out), doubleOpen_(doubleOpen), singleOpen_(singleOpen) {
    cursor_ = out_.room(kRoom);
    end_ = cursor_ + kRoom;
  }

  // Rewrites the substitutions that begin in [from, limit) and the bytes
  // between them; returns where the next call starts: `limit`, or the end
  // of a substitution that reaches past it.
  std::size_t rewrite(std::size_t from, std::size_t limit) {
    const char* const begin = run_.data();
    // The search ends at `limit`: the neighbours are read from the run.
    ByteScanner<Marks> marks(begin, begin + limit);
    std::size_t i = from;
    pending_ = from;
    while (i < limit) {
      i = static_cast<std::size_t>(marks.next(begin + i) - begin);
      if (i == limit) break;
      start_ = i;
      std::size_t used = substitute(i);
      if (used == 0) {
        ++i;  // the byte stays, copied with the plain bytes around it
      } else {
        i += used;
        pending_ = i;
      }
    }
    std::size_t end = pending_ > limit ? pending_ : limit;
    out_.commit(cursor_);
    out_.append(run_.data() + pending_, end - pending_);
    return end;
  }

 private:
  // What is written goes straight into room that out_ lends, a few
  // kilobytes at a time: a mark is then a copy of a constant length and a
  // stretch of plain bytes a copy sixteen bytes at a time, neither a call.
  // The first two chunks are copied whatever the length (most stretches
  // between marks are shorter), so that the loop rarely runs.
  static constexpr std::size_t kRoom = 4096;
  static constexpr std::size_t kChunk = 16;
  static constexpr std::size_t kSlack = 2 * kChunk;

  // Keeps what was written and takes new room.
  void flush() {
    out_.commit(cursor_);
    cursor_ = out_.room(kRoom);
    end_ = cursor_ + kRoom;
  }
  // Makes room for `n` bytes and the kSlack that a chunked copy may write
  // past them, flushing if it must; false when they would not fit even
  // then.
  bool room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - cursor_) < n + kSlack) flush();
    return n + kSlack <= kRoom;
  }
  // The common case, small enough to be inlined where it is called: a
  // stretch that fits the room as it is, read in whole chunks within the
  // run.
  void put(const char* bytes, std::size_t n) {
#if defined(__SSE2__)
    if (static_cast<std::size_t>(end_ - cursor_) >= n + kSlack &&
        static_cast<std::size_t>(run_.data() + run_.size() - bytes) >= n + kSlack) {
      for (std::size_t k = 0; k < kSlack; k += kChunk) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor_ + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k)));
      }
      for (std::size_t k = kSlack; k < n; k += kChunk) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor_ + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k)));
      }
      cursor_ += n;
      return;
    }
#endif
    putElsewhere(bytes, n);
  }
  // The rest: room to take first, a stretch near the run's end, or one
  // longer than the room. Kept out of line so that the common case saves
  // no registers for it.
  [[gnu::noinline]] void putElsewhere(const char* bytes, std::size_t n) {
    if (!room(n)) {
      out_.commit(cursor_);
      out_.append(bytes, n);
      cursor_ = out_.room(kRoom);
      end_ = cursor_ + kRoom;
      return;
    }
    std::memcpy(cursor_, bytes, n);
    cursor_ += n;
  }

  // Writes part of the substitution that begins at start_, after the bytes
  // before it that are still to be copied. A mark fits the slack that the
  // copy leaves, so it needs no test of its own.
  template <std::size_t N>
  void write(const char (&mark)[N]) {
    static_assert(N - 1 <= kSlack);
    copyPending();
    std::memcpy(cursor_, mark, N - 1);
    cursor_ += N - 1;
  }
  void write(std::string_view text) {
    copyPending();
    put(text.data(), text.size());
  }
  // Copies the bytes from pending_ to start_, perhaps none (one path for
  // both costs less than a test), and leaves kSlack bytes of room after
  // them, as every put() does.
  void copyPending() {
    put(run_.data() + pending_, start_ - pending_);
    pending_ = start_;
  }

  int at(std::size_t i) const {
    return i < run_.size() ? static_cast<unsigned char>(run_[i]) : kNone;
  }
  int before(std::size_t i) const { return i == 0 ? kNone : at(i - 1); }
  bool startsWith(std::size_t i, std::string_view s) const {
    return run_.substr(i).starts_with(s);
  }

  // Writes the substitution that begins at `i` and returns the number of
  // bytes it replaces, or writes nothing and returns 0. The marks are told
  // apart by tests in the order of their frequency in prose (quotes, dashes,
  // digits, dots): a jump table over them all missed on most marks where
  // they mix.
  std::size_t substitute(std::size_t i) {
    char c = run_[i];
    if (AnyOf<'"', '\''>::contains(c)) return quote(i);
    if (c == '-') return dash(i);
    if (isDigit(c)) return fraction(i);
    if (c == '.') return ellipsis(i);
    switch (c) {
      case '&':
        write("&amp;");
        return 1;
      case '<':
        write("&lt;");
        return 1;
      case '>':
        write("&gt;");
        return 1;
      case '`':
        if (at(i + 1) != '`') return 0;
        return doubledQuote(i);
      default:
        return symbol(i);
    }
  }

  // -- and ---.
  std::size_t dash(std::size_t i) {
    if (at(i + 1) != '-') return 0;
    if (at(i + 2) == '-') {
      write("&mdash;");
      return 3;
    }
    write("&ndash;");
    return 2;
  }

  // ... and . . .
  std::size_t ellipsis(std::size_t i) {
    if (at(i + 1) == '.' && at(i + 2) == '.') {
      write("&hellip;");
      return 3;
    }
    if (startsWith(i, ". . .")) {
      write("&hellip;");
      return 5;
    }
    return 0;
  }

  // A double or a single quote, the common marks of prose, handled alike
  // without branching on which it is or on whether it opens. A doubled '
  // stands for a double quote; an apostrophe that begins a contraction
  // closes and leaves what is open as it was.
  std::size_t quote(std::size_t i) {
    bool single = run_[i] == '\'';
    int next = at(i + 1);
    if (single && next == '\'') return doubledQuote(i);
    bool& open = single ? singleOpen_ : doubleOpen_;
    bool wasOpen = open;
    bool opens = turn(open, before(i), next);
    bool contraction = single & startsContraction(i + 1);
    open = contraction ? wasOpen : open;
    write(kQuoteMarks[single][opens & !contraction]);
    return 1;
  }
  // '' or ``: a double quote.
  std::size_t doubledQuote(std::size_t i) {
    write(kQuoteMarks[0][turn(doubleOpen_, before(i), at(i + 2))]);
    return 2;
  }

  // Whether a quote between `prev` and `next` opens; records the answer in
  // `open`, the state of its kind of quote.
  static bool turn(bool& open, int prev, int next) {
    std::uint8_t rule = kQuoteRules[static_cast<int>(classOf(prev))][static_cast<int>(classOf(next))];
    open = rule == kToggles ? !open : rule == kOpens;
    return open;
  }

  // An apostrophe before `i` that belongs to a word: 's 't 'm 'd 're 'll 've
  // followed by a word boundary. Worked out whole, without branches.
  bool startsContraction(std::size_t i) const {
    char start = kContractionStarts[static_cast<std::size_t>(at(i) + 1)];
    int second = at(i + 1);
    bool oneLetter = (start == kOneLetter) & isWordBoundary(second);
    bool twoLetters = (start > kOneLetter) & ((second | 0x20) == start) & isWordBoundary(at(i + 2));
    return oneLetter | twoLetters;
  }

  // (c), (r) and (tm) in either case.
  std::size_t symbol(std::size_t i) {
    int a = lower(at(i + 1));
    if ((a == 'c' || a == 'r') && at(i + 2) == ')') {
      if (a == 'c') {
        write("&copy;");
      } else {
        write("&reg;");
      }
      return 3;
    }
    if (a == 't' && lower(at(i + 2)) == 'm' && at(i + 3) == ')') {
      write("&trade;");
      return 4;
    }
    return 0;
  }

  // Digits, a slash (or U+2044 FRACTION SLASH) and digits, standing alone:
  // neither a word nor another slash directly before or after.
  std::size_t fraction(std::size_t i) {
    int prev = before(i);
    if (prev == '/' || !isWordBoundary(prev)) return 0;
    std::size_t numeratorEnd = i;
    while (isDigit(at(numeratorEnd))) ++numeratorEnd;
    std::size_t denominator = 0;
    if (at(numeratorEnd) == '/') {
      denominator = numeratorEnd + 1;
    } else if (startsWith(numeratorEnd, "\xE2\x81\x84")) {
      denominator = numeratorEnd + 3;
    } else {
      return 0;
    }
    std::size_t end = denominator;
    while (isDigit(at(end))) ++end;
    if (end == denominator || at(end) == '/' || !isWordBoundary(at(end))) {
      return 0;
    }
    write("<sup>");
    write(run_.substr(i, numeratorEnd - i));
    write("</sup>&frasl;<sub>");
    write(run_.substr(denominator, end - denominator));
    write("</sub>");
    return end - i;
  }

  std::string_view run_;
  HtmlOut& out_;
  std::size_t pending_ = 0;  // start of the bytes not copied yet
  // The room lent by out_: where the next byte goes, and its end.
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::size_t start_ = 0;    // where the substitution being tried begins
  bool& doubleOpen_;
  bool& singleOpen_;
};

}  // namespace

std::size_t SmartPunctuation::apply(std::string_view run, std::size_t from, std::size_t limit,
                                    HtmlOut& out) {
  return RunRewriter(run, out, doubleOpen_, singleOpen_).rewrite(from, limit);
}

}  // namespace markdown
