/*
 * Pins what each link scanner accepts by running tables of short texts from position 0 and
 * comparing the returned end, then the extracted piece. Label keys are checked directly, since
 * normalizing has no failure result.
 */
#include "platform/markdown/link_syntax.h"

#include <gtest/gtest.h>

namespace markdown {
namespace {

TEST(LinkSyntaxTest, Labels) {
  struct {
    std::string_view text;
    std::size_t end;
    std::string_view label;
  } cases[] = {
      {"[a b]x", 5, "a b"},
      {"[a\\]b]", 6, "a\\]b"},
      {"[a[b]", kNoMatch, ""},
      {"[ \n ]", kNoMatch, ""},
      {"[abc", kNoMatch, ""},
  };
  for (const auto& c : cases) {
    std::string_view label;
    EXPECT_EQ(scanLinkLabel(c.text, 0, label), c.end) << c.text;
    // The output is compared only after a match; what a failed scan leaves in it is not pinned.
    if (c.end != kNoMatch) {
      EXPECT_EQ(label, c.label) << c.text;
    }
  }
  std::string_view label;
  // The limit counts the characters between the brackets, so 999 pass and 1000 fail. The label
  // points into a temporary string here and must not be read afterwards.
  EXPECT_NE(scanLinkLabel("[" + std::string(999, 'a') + "]", 0, label), kNoMatch);
  EXPECT_EQ(scanLinkLabel("[" + std::string(1000, 'a') + "]", 0, label), kNoMatch);
}

TEST(LinkSyntaxTest, Destinations) {
  struct {
    std::string_view text;
    std::size_t end;
    // Escapes are resolved here, unlike in labels: the six bytes a\)b) end at 4, before the
    // unbalanced parenthesis, and give a)b.
    std::string_view dest;
  } cases[] = {
      {"<a b>c", 5, "a b"},
      {"<>", 2, ""},
      {"<a\nb>", kNoMatch, ""},
      {"a(b)c) x", 5, "a(b)c"},
      {"a(b", kNoMatch, ""},
      {"a\\)b)", 4, "a)b"},
      {"", kNoMatch, ""},
      {"/u \"t\"", 2, "/u"},
  };
  for (const auto& c : cases) {
    std::string dest;
    EXPECT_EQ(scanLinkDestination(c.text, 0, dest), c.end) << c.text;
    if (c.end != kNoMatch) {
      EXPECT_EQ(dest, c.dest) << c.text;
    }
  }
  // These parentheses balance, so only their depth of 33 can cause the refusal.
  std::string deep(33, '(');
  std::string dest;
  EXPECT_EQ(scanLinkDestination(deep + std::string(33, ')'), 0, dest), kNoMatch);
}

TEST(LinkSyntaxTest, Titles) {
  struct {
    std::string_view text;
    std::size_t end;
    std::string_view title;
  } cases[] = {
      {"\"a \\\" b\"", 8, "a \" b"},
      {"'a'", 3, "a"},
      {"(a)", 3, "a"},
      {"(a(b)", kNoMatch, ""},
      {"\"open", kNoMatch, ""},
  };
  for (const auto& c : cases) {
    std::string title;
    EXPECT_EQ(scanLinkTitle(c.text, 0, title), c.end) << c.text;
    if (c.end != kNoMatch) {
      EXPECT_EQ(title, c.title) << c.text;
    }
  }
}

TEST(LinkSyntaxTest, NormalizedLabels) {
  EXPECT_EQ(normalizeLabel("  Foo \n\t BAR "), "foo bar");
  // Folding must reach beyond ASCII letters.
  EXPECT_EQ(normalizeLabel("ÜBER"), "über");
}

}  // namespace
}  // namespace markdown
