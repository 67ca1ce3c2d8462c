// The inline stage: reads the raw content of paragraphs, headings, table
// cells and captions as text runs, emphasis, links, code spans, math and the
// other inline constructs, and hands them to the writer as a stream of
// pieces, a batch at a time, as soon as nothing later in the content can
// change them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/markdown/references.h"

namespace markdown {

enum class PieceKind : std::uint8_t {
  kText,         // plain text: a bracket that opened no link
  kSkip,         // bytes left out, the text on either side one run (spaces before a line end)
  kHardBreak,    // spaces and a line end, or a backslash and a line end
  kEscaped,      // a backslash and the character it escapes, which is a text run of its own
  kEntity,       // a character reference: what it stands for, a text run of its own
  kDelimiter,    // a run of '*', '_' or '~': closing tags, the characters left, opening tags
  kCode,         // a code span, with `a` backticks on either side
  kMath,         // "$...$"
  kMathDisplay,  // "$$...$$"
  kHtml,         // raw inline HTML
  kAutolink,     // "<scheme:...>" or "<user@host>"
  kBareLink,     // an address in running text
  kLinkOpen,     // the bracket of a link, which the matching kLinkClose ends
  kLinkClose,    // "](...)" or "][label]" or the bracket of a shortcut reference
  kImage,        // a whole image; its text between the brackets is the alternative text
};

// Bits of Piece::flags.
inline constexpr std::uint8_t kEmailAddress = 1;     // kAutolink
inline constexpr std::uint8_t kNamedReference = 1;   // kEntity ("&name;"; else a in code point)

// One piece of a leaf's content: the bytes from `start` to `end` and what
// they stand for. The bytes between two pieces are plain text, one run with
// the plain text of the pieces around them.
struct Piece {
  std::uint32_t start;
  std::uint32_t end;
  // kDelimiter: its last match as an opener, or kNoTag; kLinkOpen and
  // kImage: the number of its link; kCode: its backticks; kEntity: the code
  // point of a numeric reference.
  std::uint32_t a;
  // kDelimiter: its first match as a closer, or kNoTag.
  std::uint32_t b;
  PieceKind kind;
  std::uint8_t flags;
};

// A match of emphasis, strong emphasis or strikethrough, as the opening
// delimiter's list of tags holds it: the match before it of the same opener
// (or kNoTag), whether it takes two characters of each run, and whether it
// is the last of its closer's run of matches.
inline constexpr std::uint32_t kNoTag = 0x3FFFFFFF;
inline constexpr std::uint32_t kTagDouble = 0x80000000u;
inline constexpr std::uint32_t kTagLastClose = 0x40000000u;

// Where a link or image points.
struct LinkTarget {
  std::string_view destination;  // escapes resolved
  std::string_view title;        // escapes resolved
  bool hasTitle = false;         // an image shows its title attribute
  bool showsAddress = false;     // a link whose text reads as its destination
  // An image: its alternative text, the source between its brackets.
  std::uint32_t altStart = 0;
  std::uint32_t altEnd = 0;
};

// A batch of pieces, in order, and the text after them up to `textEnd`.
// Views and numbers are valid during the call that hands the batch out.
struct InlineBatch {
  std::string_view content;  // the whole raw content of the leaf
  const Piece* pieces;
  std::size_t count;
  std::uint32_t textEnd;
  const std::uint32_t* tags;  // the matches that Piece::a and b number
  const LinkTarget* links;
};

// Takes the pieces of a leaf's content in order, the last batch with
// textEnd at the content's end.
class InlineSink {
 public:
  virtual ~InlineSink() = default;
  virtual void pieces(const InlineBatch& batch) = 0;
};

// Parses the raw content of inline leaves (paragraphs, headings, table
// cells, captions) of one document, one leaf at a time. What it holds while
// it reads a leaf is the content from the first construct that a later one
// may still change (an emphasis opener not matched yet, an open bracket)
// on, some 20 to 40 bytes for each piece of it; pieces before that go out
// as they are complete.
class InlineParser {
 public:
  explicit InlineParser(ReferenceMap& references);
  ~InlineParser();
  InlineParser(const InlineParser&) = delete;
  InlineParser& operator=(const InlineParser&) = delete;

  // Hands the pieces of `content` to `sink`. Linear in the size of the
  // content.
  void parse(std::string_view content, InlineSink& sink);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether `content` is a display math span "$$...$$" and nothing else: a
// paragraph that holds one stands for the math.
bool isDisplayMathOnly(std::string_view content);

// Appends the text that the character reference `piece` (a kEntity of
// `content`) stands for.
void appendReferenceText(std::string_view content, const Piece& piece, std::string& out);

}  // namespace markdown
