#include "platform/text/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

TEST(Quote, NeedsQuotingAndEscapes) {
  struct Case {
    std::string in;
    bool needs;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"", true, R"("")"},
      {"abc", false, R"("abc")"},
      {"out/en-new.pdf", false, R"("out/en-new.pdf")"},
      {"a b", true, R"("a b")"},
      {"a=b", true, R"("a=b")"},
      {"say \"hi\"", true, R"("say \"hi\"")"},
      {"C:\\dir", false, R"("C:\\dir")"},  // a backslash alone stays bare
      {"\x7f", false, R"("\x7f")"},        // so does DEL
      {"\a\b\f\n\r\t\v", true, R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1b\x1f", 4), true, R"("\x00\x01\x1b\x1f")"},
      {"\xff", true, R"("\xff")"},
      {"a\xe2\x82", true, R"("a\xe2\x82")"},  // truncated sequence, byte by byte
      {"\xc0\x80", true, R"("\xc0\x80")"},    // overlong
      {"\xed\xa0\x80", true, R"("\xed\xa0\x80")"},  // surrogate half
      {"caf\xc3\xa9", false, "\"caf\xc3\xa9\""},
      {"\xcc\x81", false, "\"\xcc\x81\""},    // combining mark is printable
      {"\xf0\x9f\x98\x80", false, "\"\xf0\x9f\x98\x80\""},
      {"\xef\xbf\xbd", true, "\"\xef\xbf\xbd\""},  // U+FFFD: quoted, kept as is
      {"\xc2\x85", true, R"("\u0085")"},
      {"\xc2\xa0", true, R"("\u00a0")"},        // no-break space
      {"\xe2\x80\xa8", true, R"("\u2028")"},
      {"\xe3\x80\x80", true, R"("\u3000")"},
      {"\xe2\x80\x8b", true, R"("\u200b")"},    // zero width space, not a space but not printable
      {"\xee\x80\x80", true, R"("\ue000")"},    // private use
      {"\xf3\xa0\x80\x81", true, R"("\U000e0001")"},
      {"\xf4\x8f\xbf\xbf", true, R"("\U0010ffff")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(needsQuoting(c.in), c.needs);
    EXPECT_EQ(quote(c.in), c.quoted);
  }
}

TEST(Quote, AppendForms) {
  std::string out = "k=";
  appendQuoted(out, "a b");
  EXPECT_EQ(out, R"(k="a b")");

  out = "k=";
  appendMaybeQuoted(out, "plain\\path");
  EXPECT_EQ(out, R"(k=plain\path)");
  appendMaybeQuoted(out, "");
  EXPECT_EQ(out, R"(k=plain\path"")");
}

TEST(QuoteChar, ShowsOneCharacterBetweenSingleQuotes) {
  struct Case {
    char32_t c;
    std::string want;
  };
  const std::vector<Case> cases = {
      {U'a', "'a'"},
      {U'}', "'}'"},
      {U'\'', R"('\'')"},
      {U'"', R"('"')"},
      {U'\\', R"('\\')"},
      {U'\n', R"('\n')"},
      {0x00, R"('\x00')"},
      {0x7F, R"('\x7f')"},
      {0x80, R"('\u0080')"},  // bytes from 0x80 stand for their Latin-1 characters
      {0xA0, R"('\u00a0')"},
      {0xEF, "'\xc3\xaf'"},   // first byte of a byte-order mark: ï
      {0xFF, "'\xc3\xbf'"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteChar(c.c), c.want) << static_cast<uint32_t>(c.c);
}

}  // namespace
}  // namespace text
