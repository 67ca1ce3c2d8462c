/*
 * Table-driven checks of the inline scanner and the block classifier, with a direct check of the
 * finder's memory of failed searches.
 */
#include "platform/markdown/html_syntax.h"

#include <gtest/gtest.h>

namespace markdown {
namespace {

// Each `end` is the position just past the form, so "<b>x" gives 3 and leaves the 'x'. The npos
// cases break off early, lack a closing quote or value, or have a character where none may stand.
TEST(HtmlSyntaxTest, InlineForms) {
  struct {
    std::string_view text;
    std::size_t end;
  } cases[] = {
      {"<b>x", 3},
      {"<a href=\"x\" title='y' data-z=w disabled>", 40},
      {"<br/>", 5},
      {"<img\nsrc=x />", 13},
      {"</b >", 5},
      {"<!-- c -->", 10},
      {"<!-->", 5},
      {"<?php x ?>", 10},
      {"<!DOCTYPE html>", 15},
      {"<![CDATA[ x ]]>", 15},
      {"<ab", std::string_view::npos},
      {"<a b=\"x>", std::string_view::npos},
      {"<a b=>", std::string_view::npos},
      {"<1a>", std::string_view::npos},
      {"<a\"b>", std::string_view::npos},
  };
  for (const auto& c : cases) {
    // A new finder for each case, since its records hold for one text only.
    ForwardFinder finder(c.text);
    EXPECT_EQ(scanHtmlTag(c.text, 0, finder), c.end) << c.text;
  }
}

TEST(HtmlSyntaxTest, FinderRemembersFailedSearches) {
  std::string_view text = "a --> b";
  ForwardFinder finder(text);
  EXPECT_EQ(finder.find("-->", 0), 2u);
  EXPECT_EQ(finder.find("-->", 3), std::string_view::npos);
  // Starts after the failed search from 3, so the record answers it. The search for ">" that
  // follows shows that a failure counts for its own needle alone.
  EXPECT_EQ(finder.find("-->", 4), std::string_view::npos);
  EXPECT_EQ(finder.find(">", 0), 4u);
}

// "<divx>" is 7, not 6, because the whole name has to match.
TEST(HtmlSyntaxTest, BlockStarts) {
  struct {
    std::string_view line;
    int kind;
  } cases[] = {
      {"<script src=x>", 1}, {"<PRE>", 1},      {"<!-- x", 2},   {"<?x", 3},
      {"<!DOCTYPE", 4},      {"<![CDATA[", 5},  {"<div>", 6},    {"</TABLE>", 6},
      {"<p/>", 6},           {"<custom-el a=1>", 7}, {"</x>  ", 7}, {"<b>text", 0},
      {"<divx>", 7},         {"<a", 0},         {"x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlBlockStart(c.line), c.kind) << c.line;
  EXPECT_TRUE(htmlBlockEndMarker(1, "x </Script> y"));
  EXPECT_FALSE(htmlBlockEndMarker(1, "x </scrip> y"));
  EXPECT_TRUE(htmlBlockEndMarker(2, "a -->"));
  EXPECT_FALSE(htmlBlockEndMarker(6, "</div>"));
}

}  // namespace
}  // namespace markdown
