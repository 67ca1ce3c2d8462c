#include "platform/markdown/html_out.h"

#include <gtest/gtest.h>

#include <string>

namespace markdown {
namespace {

// Pieces of every length from none to past a slice of spare room, as
// strings and as single bytes, after what the string held before.
TEST(HtmlOutTest, HoldsWhatWasWrittenAfterWhatWasThere) {
  std::string text = "<p>";
  std::string expected = text;
  {
    HtmlOut out(text);
    for (std::size_t n = 0; n < 300; ++n) {
      std::string piece(n * 397 % 70001, static_cast<char>('a' + n % 26));
      out += piece;
      out += '|';
      expected += piece + '|';
      ASSERT_EQ(out.view(), expected) << n;
      ASSERT_EQ(out.size(), expected.size());
    }
  }
  EXPECT_EQ(text, expected);
}

// A drained buffer starts again from nothing; the string ends as the last
// piece written.
TEST(HtmlOutTest, ClearedStartsAgain) {
  std::string text;
  {
    HtmlOut out(text);
    out += "first";
    out.clear();
    EXPECT_TRUE(out.empty());
    out += "second";
    EXPECT_EQ(out.view(), "second");
  }
  EXPECT_EQ(text, "second");
}

// A reserve made for the whole document is neither moved nor filled ahead
// of the writing by more than one slice.
TEST(HtmlOutTest, ALargeReserveIsFilledAsItIsWritten) {
  std::string text;
  text.reserve(64 << 20);
  const char* storage = text.data();
  {
    HtmlOut out(text);
    for (int i = 0; i < 1000; ++i) out += "<li>item</li>\n";
    EXPECT_LE(text.size(), out.size() + (1 << 16) + 16);
    EXPECT_EQ(text.data(), storage);
  }
  EXPECT_EQ(text.size(), 14000u);
}

}  // namespace
}  // namespace markdown
