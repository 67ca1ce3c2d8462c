#include "platform/markdown/markdown.h"

#include <gtest/gtest.h>

namespace markdown {
namespace {

struct Case {
  const char* name;
  std::string_view input;
  std::string_view html;
};

const Case kCases[] = {
    {"empty", "", ""},
    {"blank lines only", "\n  \n\t\n", ""},
    {"paragraphs", "a\nb\n\nc\n", "<p>a\nb</p>\n\n<p>c</p>\n"},
    {"escaping", "a & b < c > d", "<p>a &amp; b &lt; c &gt; d</p>\n"},
    {"crlf", "a\r\nb\r\rc", "<p>a\nb</p>\n\n<p>c</p>\n"},
};

TEST(MarkdownTest, RendersCases) {
  for (const Case& c : kCases) {
    EXPECT_EQ(toHtml(c.input), c.html) << c.name;
  }
}

}  // namespace
}  // namespace markdown
