#include "platform/markdown/smart_punctuation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace markdown {
namespace {

std::string smarten(std::string_view run) {
  SmartPunctuation filter;
  std::string out;
  filter.apply(run, out);
  return out;
}

struct Case {
  const char* run;
  const char* expected;
};

void expectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(smarten(c.run), c.expected) << "run: " << c.run;
  }
}

TEST(SmartPunctuationTest, Quotes) {
  expectAll({
      {"\"Hello,\" she said.", "&ldquo;Hello,&rdquo; she said."},
      {"''x''", "&ldquo;x&rdquo;"},
      {"``x``", "&ldquo;x&rdquo;"},
      {"'x'", "&lsquo;x&rsquo;"},
      {"a \"b\" c", "a &ldquo;b&rdquo; c"},
      {"(\"x\")", "(&ldquo;x&rdquo;)"},
      // Neighbours are bytes: a multi-byte character counts as other.
      {"\xC3\xA9\"", "\xC3\xA9&rdquo;"},
      {"\"\xC3\xA9", "&ldquo;\xC3\xA9"},
      // Two apostrophes are a double quote before anything else.
      {"''s", "&ldquo;s"},
      // A lone backtick is copied.
      {"a`b", "a`b"},
      // Markup characters are escaped; text that reads as an escape is text.
      {"& <b>", "&amp; &lt;b&gt;"},
      {"&quot;", "&amp;quot;"},
      {"&amp;", "&amp;amp;"},
  });
}

TEST(SmartPunctuationTest, Apostrophes) {
  expectAll({
      {"It's", "It&rsquo;s"},
      {"don't", "don&rsquo;t"},
      {"I'm I'd I'M", "I&rsquo;m I&rsquo;d I&rsquo;M"},
      {"you're we'll I've YOU'RE", "you&rsquo;re we&rsquo;ll I&rsquo;ve YOU&rsquo;RE"},
      {"it's.", "it&rsquo;s."},
      {"it's\"", "it&rsquo;s&rdquo;"},
      // At the start of a run only the contraction rule makes it a right mark.
      {"'s", "&rsquo;s"},
      {"'T", "&rsquo;T"},
      {"'m.", "&rsquo;m."},
      {"'d", "&rsquo;d"},
      {"'re", "&rsquo;re"},
      {"'LL", "&rsquo;LL"},
      {"'ve", "&rsquo;ve"},
      {"'sa", "&lsquo;sa"},
      {"'rex", "&lsquo;rex"},
      {"'tis", "&lsquo;tis"},
      {"the '90s", "the &lsquo;90s"},
      {"rock'n'roll", "rock&rsquo;n&rsquo;roll"},
  });
}

// The characters that are escaped count as punctuation beside a mark.
TEST(SmartPunctuationTest, EscapedCharactersAreNeighboursLikeAnyPunctuation) {
  expectAll({
      {"say \"<b>\"", "say &ldquo;&lt;b&gt;&rdquo;"},
      {"&\"x\"&", "&amp;&ldquo;x&rdquo;&amp;"},
      {"<'x'>", "&lt;&lsquo;x&rsquo;&gt;"},
      {"it's&", "it&rsquo;s&amp;"},
      {"a&--b>", "a&amp;&ndash;b&gt;"},
      {"&1/2<", "&amp;<sup>1</sup>&frasl;<sub>2</sub>&lt;"},
      {"\"", "&ldquo;"},
  });
}

// A run written a part at a time, split anywhere, gives what it gives whole:
// a mark at a split is judged by its neighbours in the run, and one that
// reaches past the split is written once.
TEST(SmartPunctuationTest, PartsOfARunGiveTheWholeRun) {
  const char* runs[] = {
      "\"Hello,\" she said -- it's 1/2 of 2019--2020 (tm)...",
      "a . . . b ''x'' ``y`` 'rex' 10/20 (c) &<>\"",
      "don't---stop 123456/7890 x/1/2 . . . .",
  };
  for (std::string_view run : runs) {
    std::string whole = smarten(run);
    for (std::size_t first = 0; first <= run.size(); ++first) {
      for (std::size_t second = first; second <= run.size(); second += 7) {
        SmartPunctuation filter;
        std::string out;
        {
          HtmlOut html(out);
          std::size_t from = filter.apply(run, 0, first, html);
          EXPECT_GE(from, first);
          from = filter.apply(run, from, std::max(from, second), html);
          from = filter.apply(run, from, run.size(), html);
          EXPECT_EQ(from, run.size());
        }
        EXPECT_EQ(out, whole) << "run: " << run << " split at " << first << " and " << second;
      }
    }
  }
}

TEST(SmartPunctuationTest, ContractionLeavesQuoteStateAlone) {
  SmartPunctuation filter;
  std::string out;
  filter.apply("'x", out);  // opens a single quote
  filter.apply("'s", out);  // a contraction, not a closing quote
  filter.apply("'", out);   // so this one, alone, closes it
  EXPECT_EQ(out, "&lsquo;x&rsquo;s&rsquo;");
}

enum class Mark { Open, Close, Toggle };

// Every cell of the table that decides between an opening and a closing
// mark, for all three double-quote spellings and the single quote, starting
// from both states.
TEST(SmartPunctuationTest, QuoteRuleTable) {
  struct Cell {
    const char* prev;
    const char* next;
    Mark mark;
  };
  const Cell cells[] = {
      {"", "", Mark::Toggle},   {"", " ", Mark::Close},
      {"", ",", Mark::Close},   {"", "x", Mark::Open},
      {" ", "", Mark::Open},    {" ", " ", Mark::Toggle},
      {" ", ",", Mark::Open},   {" ", "x", Mark::Open},
      {",", "", Mark::Close},   {",", " ", Mark::Close},
      {",", ",", Mark::Toggle}, {",", "x", Mark::Open},
      {"x", "", Mark::Close},   {"x", " ", Mark::Close},
      {"x", ",", Mark::Close},  {"x", "x", Mark::Close},
  };
  struct Spelling {
    const char* quote;
    const char* opener;  // a run that leaves this quote's state open
    const char* left;
    const char* right;
  };
  const Spelling spellings[] = {
      {"\"", "\"x", "&ldquo;", "&rdquo;"},
      {"''", "\"x", "&ldquo;", "&rdquo;"},
      {"``", "\"x", "&ldquo;", "&rdquo;"},
      {"'", "'x", "&lsquo;", "&rsquo;"},
  };
  for (const Spelling& s : spellings) {
    for (const Cell& cell : cells) {
      for (bool startOpen : {false, true}) {
        SmartPunctuation filter;
        std::string ignored;
        if (startOpen) filter.apply(s.opener, ignored);
        bool opens = cell.mark == Mark::Open ||
                     (cell.mark == Mark::Toggle && !startOpen);
        std::string run = std::string(cell.prev) + s.quote + cell.next;
        std::string expected =
            std::string(cell.prev) + (opens ? s.left : s.right) + cell.next;
        std::string out;
        filter.apply(run, out);
        EXPECT_EQ(out, expected) << "run: " << run << " open before: " << startOpen;
        // The state follows the mark just written.
        out.clear();
        filter.apply(s.quote, out);
        EXPECT_EQ(out, opens ? s.right : s.left) << "after run: " << run;
      }
    }
  }
}

TEST(SmartPunctuationTest, QuoteStatesCarryAcrossRunsAndAreSeparate) {
  SmartPunctuation filter;
  std::string out;
  for (std::string_view run : {"\"", "'", "\"", "'", "``"}) {
    filter.apply(run, out);
    out += '|';
  }
  EXPECT_EQ(out, "&ldquo;|&lsquo;|&rdquo;|&rsquo;|&ldquo;|");

  // A new document starts with both quotes closed.
  EXPECT_EQ(smarten("\""), "&ldquo;");
  EXPECT_EQ(smarten("'"), "&lsquo;");
}

TEST(SmartPunctuationTest, NeighboursAreJudgedWithinTheRun) {
  SmartPunctuation filter;
  std::string out;
  // "a" then the quote alone: the quote sees no neighbours, so it toggles
  // instead of closing after the letter.
  filter.apply("a", out);
  filter.apply("\"", out);
  // Dashes and dots split over runs (as backslash escapes do) stay.
  filter.apply("-", out);
  filter.apply("-", out);
  filter.apply(".", out);
  filter.apply("..", out);
  EXPECT_EQ(out, "a&ldquo;--...");
}

TEST(SmartPunctuationTest, SymbolsDashesAndEllipses) {
  expectAll({
      {"(c) 2024", "&copy; 2024"},
      {"(C) (r) (R)", "&copy; &reg; &reg;"},
      {"(tm) (TM) (Tm)", "&trade; &trade; &trade;"},
      {"(c (t) (tmx)", "(c (t) (tmx)"},
      {"2019--2020", "2019&ndash;2020"},
      {"a---b", "a&mdash;b"},
      {"----", "&mdash;-"},
      {"-----", "&mdash;&ndash;"},
      {"a - b", "a - b"},
      {"Wait...", "Wait&hellip;"},
      {". . .", "&hellip;"},
      {"....", "&hellip;."},
      {". . . .", "&hellip; ."},
      {"a. b.. c. .", "a. b.. c. ."},
  });
}

TEST(SmartPunctuationTest, Fractions) {
  expectAll({
      {"1/2", "<sup>1</sup>&frasl;<sub>2</sub>"},
      {"10/20", "<sup>10</sup>&frasl;<sub>20</sub>"},
      {"2019/2020", "<sup>2019</sup>&frasl;<sub>2020</sub>"},
      {"(1/2)", "(<sup>1</sup>&frasl;<sub>2</sub>)"},
      {"take 3/4.", "take <sup>3</sup>&frasl;<sub>4</sub>."},
      {"1\xE2\x81\x84" "2", "<sup>1</sup>&frasl;<sub>2</sub>"},
      {"1/2/2020", "1/2/2020"},
      {"a1/2", "a1/2"},
      {"0/5", "0/5"},
      {"01/5", "01/5"},
      {"x/1/2", "x/1/2"},
      {"1/2a", "1/2a"},
      {"1/2\xC3\xA9", "1/2\xC3\xA9"},
      {"1/", "1/"},
      {"1/a", "1/a"},
      {"1\xE2\x81\x84", "1\xE2\x81\x84"},
      {"1-2", "1-2"},
      {"1/2 and 3/4", "<sup>1</sup>&frasl;<sub>2</sub> and <sup>3</sup>&frasl;<sub>4</sub>"},
  });
}

// Marks are searched for a block of bytes at a time, judged by the bytes
// after them, and the end of a run is searched byte by byte: a mark comes
// out the same at any place in the run, across block edges and at its end.
TEST(SmartPunctuationTest, MarksAtEveryPlaceInTheRun) {
  const Case marks[] = {
      {"\"a\"", "&ldquo;a&rdquo;"},   {"'a'", "&lsquo;a&rsquo;"},
      {"don't", "don&rsquo;t"},          {"''a''", "&ldquo;a&rdquo;"},
      {"``a``", "&ldquo;a&rdquo;"},      {"a--b", "a&ndash;b"},
      {"a---b", "a&mdash;b"},            {"a...", "a&hellip;"},
      {". . .", "&hellip;"},             {"(c)", "&copy;"},
      {"(tm)", "&trade;"},               {"1/2", "<sup>1</sup>&frasl;<sub>2</sub>"},
      {"12345678/9", "<sup>12345678</sup>&frasl;<sub>9</sub>"},
      {"a&<>b", "a&amp;&lt;&gt;b"},
  };
  for (const Case& c : marks) {
    for (std::size_t before = 0; before < 70; ++before) {
      std::string space(before, ' ');
      std::string run = space + c.run;
      EXPECT_EQ(smarten(run), space + c.expected) << "run: \"" << run << '"';
      EXPECT_EQ(smarten(run + " " + space), space + c.expected + " " + space) << "run: \"" << run << '"';
    }
  }
}

// What is written gathers in a buffer of a few KiB: marks back to back and
// marks between stretches of every length up to past two blocks come out
// whole across its flushes, and a mark right after a flush as well.
TEST(SmartPunctuationTest, MarksAtEveryDistanceOverManyBuffers) {
  const Case marks[] = {{"---", "&mdash;"}, {"&", "&amp;"}, {"...", "&hellip;"}, {"</sup>", "&lt;/sup&gt;"}};
  std::string run;
  std::string expected;
  for (std::size_t i = 0; i < 3000; ++i) {
    const Case& mark = marks[i % std::size(marks)];
    std::string plain(i % 71 < 35 ? 0 : i % 71 - 35, 'x');
    run += plain + mark.run;
    expected += plain + mark.expected;
  }
  EXPECT_EQ(smarten(run), expected);
}

}  // namespace
}  // namespace markdown
