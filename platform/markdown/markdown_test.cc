#include "platform/markdown/markdown.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/markdown/block_parser.h"

namespace markdown {
namespace {

struct Case {
  const char* name;
  std::string_view input;
  std::string_view html;
};

const Case kCases[] = {
    // Input handling.
    {"empty input", "", ""},
    {"blank lines only", "\n  \n\t\n", ""},
    {"crlf and lone cr are newlines", "a\r\nb\rc\r\n\r\nd", "<p>a\nb\nc</p>\n\n<p>d</p>\n"},
    {"byte-order mark stays text", "\xEF\xBB\xBF# Title", "<p>\xEF\xBB\xBF# Title</p>\n"},
    {"tabs are kept", "a\tb", "<p>a\tb</p>\n"},

    // Headings and their ids.
    {"heading then paragraph", "# Title\n\nSome *text*.",
     "<h1 id=\"title\">Title</h1>\n\n<p>Some <em>text</em>.</p>\n"},
    {"no space after marks", "#Title", "<p>#Title</p>\n"},
    {"explicit id", "# Title {#custom}", "<h1 id=\"custom\">Title</h1>\n"},
    {"closing marks", "## Skills & Tools ##", "<h2 id=\"skills-tools\">Skills &amp; Tools</h2>\n"},
    {"seven marks are text", "####### x", "<p>####### x</p>\n"},
    {"automatic id from source text", "# *Über* uns", "<h1 id=\"über-uns\"><em>Über</em> uns</h1>\n"},
    {"special heading", ".# Special", "<h1 class=\"special\" id=\"special\">Special</h1>\n"},
    {"setext headings", "Top\n===\nSub\n---",
     "<h1 id=\"top\">Top</h1>\n\n<h2 id=\"sub\">Sub</h2>\n"},
    {"repeated explicit ids", "# a {#x}\n# b {#x}\n# c {#x}",
     "<h1 id=\"x\">a</h1>\n\n<h1 id=\"x-1\">b</h1>\n\n<h1 id=\"x-2\">c</h1>\n"},
    {"repeated automatic ids", "# Intro\n# Intro\n# !!!\n# !!!",
     "<h1 id=\"intro\">Intro</h1>\n\n<h1 id=\"intro-1\">Intro</h1>\n\n"
     "<h1 id=\"empty\">!!!</h1>\n\n<h1 id=\"empty-1\">!!!</h1>\n"},
    {"explicit id meets automatic one", "# x {#intro}\n# Intro",
     "<h1 id=\"intro\">x</h1>\n\n<h1 id=\"intro-1\">Intro</h1>\n"},
    {"id cannot break out of its attribute", "# x {#a\"b}", "<h1 id=\"a&quot;b\">x</h1>\n"},

    // Lists.
    {"tight list", "- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
    {"loose list", "- a\n\n- b", "<ul>\n<li><p>a</p></li>\n\n<li><p>b</p></li>\n</ul>\n"},
    {"nested list", "- a\n    - b\n- c",
     "<ul>\n<li>a\n\n<ul>\n<li>b</li>\n</ul></li>\n<li>c</li>\n</ul>\n"},
    {"ordered list has no start", "3. x", "<ol>\n<li>x</li>\n</ol>\n"},
    {"heading ends a list item", "- a\n\n    # Head",
     "<ul>\n<li><p>a</p>\n\n<h1 id=\"head\">Head</h1></li>\n</ul>\n"},
    {"list does not interrupt a paragraph", "Intro\n- a", "<p>Intro\n- a</p>\n"},
    {"code block in a list item", "- a\n\n  ```\n  x\n  ```",
     "<ul>\n<li><p>a</p>\n\n<pre><code>x\n</code></pre></li>\n</ul>\n"},
    {"different bullets make two lists", "- a\n+ b",
     "<ul>\n<li>a</li>\n</ul>\n\n<ul>\n<li>b</li>\n</ul>\n"},

    // Definition lists.
    {"definition list", "Term\n: Meaning", "<dl>\n<dt>Term</dt>\n<dd>Meaning</dd>\n</dl>\n"},
    {"term after a paragraph line", "Intro\nTerm\n: Meaning",
     "<p>Intro</p>\n\n<dl>\n<dt>Term</dt>\n<dd>Meaning</dd>\n</dl>\n"},
    {"two definitions", "Term\n: one\n: two",
     "<dl>\n<dt>Term</dt>\n<dd>one</dd>\n<dd>two</dd>\n</dl>\n"},
    {"loose definition list", "A\n: one\n\nB\n: two",
     "<dl>\n<dt>A</dt>\n<dd><p>one</p></dd>\n<dt>B</dt>\n<dd><p>two</p></dd>\n</dl>\n"},
    {"colon without a term", ": x", "<p>: x</p>\n"},

    // Quotes, rules, code, HTML blocks.
    {"block quote", "> a", "<blockquote>\n<p>a</p>\n</blockquote>\n"},
    {"lazy continuation", "> a\nb", "<blockquote>\n<p>a\nb</p>\n</blockquote>\n"},
    {"horizontal rules", "a\n\n***\n\n- - -", "<p>a</p>\n\n<hr>\n\n<hr>\n"},
    {"fenced code", "```sh\necho hi\n```", "<pre><code class=\"language-sh\">echo hi\n</code></pre>\n"},
    {"fence info up to a space", "~~~ py extra\n<x>\n~~~",
     "<pre><code class=\"language-py\">&lt;x&gt;\n</code></pre>\n"},
    {"unclosed fence runs to the end", "```\na\n\nb", "<pre><code>a\n\nb\n</code></pre>\n"},
    {"indented code", "    a\n\n    b\n\n\nc", "<pre><code>a\n\nb\n</code></pre>\n\n<p>c</p>\n"},
    {"html block", "<div>\nhi\n</div>\n\npara", "<div>\nhi\n</div>\n\n<p>para</p>\n"},
    {"html block does not interrupt a paragraph", "a\n<div>", "<p>a\n<div></p>\n"},

    // Tables.
    {"table", "| A | B |\n|:--|--:|\n| 1 | 2 |",
     "<table>\n<thead>\n<tr>\n<th align=\"left\">A</th>\n<th align=\"right\">B</th>\n</tr>\n"
     "</thead>\n\n<tbody>\n<tr>\n<td align=\"left\">1</td>\n<td align=\"right\">2</td>\n</tr>\n"
     "</tbody>\n</table>\n"},
    {"two body rows, centre, short row", "A | B\n:-:|---\n1\n2 | 3 | 4",
     "<table>\n<thead>\n<tr>\n<th align=\"center\">A</th>\n<th>B</th>\n</tr>\n</thead>\n\n"
     "<tbody>\n<tr>\n<td align=\"center\">1</td>\n<td></td>\n</tr>\n\n"
     "<tr>\n<td align=\"center\">2</td>\n<td>3</td>\n</tr>\n</tbody>\n</table>\n"},
    {"delimiter row without its outer pipes", "A | B\n-- | --",
     "<table>\n<thead>\n<tr>\n<th>A</th>\n<th>B</th>\n</tr>\n</thead>\n\n<tbody>\n</tbody>\n</table>\n"},
    {"table without body rows", "| A |\n|---|",
     "<table>\n<thead>\n<tr>\n<th>A</th>\n</tr>\n</thead>\n\n<tbody>\n</tbody>\n</table>\n"},
    {"table caption makes a figure", "| A |\n|---|\n| 1 |\nTable: Results",
     "<figure>\n<table>\n<thead>\n<tr>\n<th>A</th>\n</tr>\n</thead>\n\n<tbody>\n<tr>\n"
     "<td>1</td>\n</tr>\n</tbody>\n</table>\n<figcaption>Results</figcaption>\n</figure>\n"},
    {"figure id, caption keeps its space", "| A |\n|---|\nTable: Results {#res}\n\nNext",
     "<figure id=\"res\">\n<table>\n<thead>\n<tr>\n<th>A</th>\n</tr>\n</thead>\n\n<tbody>\n"
     "</tbody>\n</table>\n<figcaption>Results </figcaption>\n</figure>\n\n<p>Next</p>\n"},
    {"escaped pipe stays in its cell", "| a \\| b | c |\n|---|---|",
     "<table>\n<thead>\n<tr>\n<th>a | b</th>\n<th>c</th>\n</tr>\n</thead>\n\n<tbody>\n"
     "</tbody>\n</table>\n"},
    {"cell counts must agree", "| A | B |\n|---|", "<p>| A | B |\n|&mdash;|</p>\n"},

    // Emphasis.
    {"strong before a letter", "**bold**text", "<p><strong>bold</strong>text</p>\n"},
    {"strikethrough", "~~old~~", "<p><del>old</del></p>\n"},
    {"single tilde", "~one~", "<p><em>one</em></p>\n"},
    {"no intra-word emphasis", "a*b*c snake_case_name", "<p>a*b*c snake_case_name</p>\n"},
    {"nested emphasis", "***a** b*", "<p><em><strong>a</strong> b</em></p>\n"},
    {"unmatched delimiters are text", "*a **b", "<p>*a **b</p>\n"},

    // Smart punctuation, escapes, references.
    {"quotes", "\"Hello,\" she said.", "<p>&ldquo;Hello,&rdquo; she said.</p>\n"},
    {"apostrophe", "It's", "<p>It&rsquo;s</p>\n"},
    {"dashes, signs and ellipsis", "2019--2020 a---b (c) 2024 Wait...",
     "<p>2019&ndash;2020 a&mdash;b &copy; 2024 Wait&hellip;</p>\n"},
    {"fraction", "1/2", "<p><sup>1</sup>&frasl;<sub>2</sub></p>\n"},
    {"quote state carries across runs", "\"a *b* c\"", "<p>&ldquo;a <em>b</em> c&rdquo;</p>\n"},
    {"escapes are runs of their own", "\\-\\- \\.\\.\\. \\*x\\*", "<p>-- ... *x*</p>\n"},
    {"character references", "&copy; &#65; &#x42; &amp; &bogus; &#0;",
     "<p>\xC2\xA9 A B &amp; &amp;bogus; \xEF\xBF\xBD</p>\n"},
    {"code span keeps quotes and dashes", "`\"a--b\"`", "<p><code>&quot;a--b&quot;</code></p>\n"},
    {"code span with backticks inside", "`` a`b `` and `x", "<p><code>a`b</code> and `x</p>\n"},

    // Links and images.
    {"relative link", "[Home](/index.html)", "<p><a href=\"/index.html\">Home</a></p>\n"},
    {"link with title", "[Doc](page.html \"The doc\")",
     "<p><a href=\"page.html\" target=\"_blank\" title=\"The doc\">Doc</a></p>\n"},
    {"relative forms", "[a](#x) [b](./y) [c](../z) [d](/) [e](//host) [f]()",
     "<p><a href=\"#x\">a</a> <a href=\"./y\">b</a> <a href=\"../z\">c</a> <a href=\"/\">d</a> "
     "<a href=\"//host\" target=\"_blank\">e</a> <a href=\"\">f</a></p>\n"},
    {"destination references decoded", "[a](x?a=1&amp;b=&quot;2)",
     "<p><a href=\"x?a=1&amp;b=&quot;2\" target=\"_blank\">a</a></p>\n"},
    {"image", "![Logo](logo.png)", "<p><img src=\"logo.png\" alt=\"Logo\" /></p>\n"},
    {"image by reference has a title", "![Logo][l]\n\n[l]: logo.png",
     "<p><img src=\"logo.png\" alt=\"Logo\" title=\"\" /></p>\n"},
    {"reference link", "[x][Ref] [ref]\n\n[REF]: <https://a.example/> 'T'",
     "<p><a href=\"https://a.example/\" target=\"_blank\" title=\"T\">x</a> "
     "<a href=\"https://a.example/\" target=\"_blank\" title=\"T\">ref</a></p>\n"},
    {"image alt text is the raw source", "![a *b* \"c\"](i.png)",
     "<p><img src=\"i.png\" alt=\"a *b* &ldquo;c&rdquo;\" /></p>\n"},
    {"no link inside a link", "[a [b](c) d](e)",
     "<p>[a <a href=\"c\" target=\"_blank\">b</a> d](e)</p>\n"},
    {"autolinks", "<https://x.example> <me@x.example>",
     "<p><a href=\"https://x.example\" target=\"_blank\">https://x.example</a> "
     "<a href=\"mailto:me@x.example\" target=\"_blank\">me@x.example</a></p>\n"},
    {"bare autolinks", "See https://x.example/a_(b), or mailto:me@x.example.",
     "<p>See <a href=\"https://x.example/a_(b)\" target=\"_blank\">https://x.example/a_(b)</a>, "
     "or <a href=\"mailto:me@x.example\" target=\"_blank\">mailto:me@x.example</a>.</p>\n"},
    {"address inside a link keeps only its text", "[see http://x.example](/y)",
     "<p><a href=\"/y\">see http://x.example</a></p>\n"},
    // Escapes in addresses stand for their characters, in the text and in
    // a bare address's destination too.
    {"link text that is an address, escaped",
     "[https://x.example/my\\_page?a=1\\&b=2\\#top](https://x.example/my_page?a=1&b=2#top)",
     "<p><a href=\"https://x.example/my_page?a=1&amp;b=2#top\" target=\"_blank\">"
     "https://x.example/my_page?a=1&amp;b=2#top</a></p>\n"},
    {"bare address with escapes, escaped period outside", "See https://x.example/a\\_b\\&c\\-\\-d\\%7E\\.",
     "<p>See <a href=\"https://x.example/a_b&amp;c--d%7E\" target=\"_blank\">"
     "https://x.example/a_b&amp;c--d%7E</a>.</p>\n"},
    {"escaped trailing punctuation and paren stay outside", "(https://x.example/a\\_\\) x",
     "<p>(<a href=\"https://x.example/a\" target=\"_blank\">https://x.example/a</a>_) x</p>\n"},
    {"escaped address inside other link text", "[see https://x.example/a\\_b \\~me](/y)",
     "<p><a href=\"/y\">see https://x.example/a_b ~me</a></p>\n"},
    {"backslash before a letter stays in an address", "https://x.example/a\\b",
     "<p><a href=\"https://x.example/a\\b\" target=\"_blank\">https://x.example/a\\b</a></p>\n"},
    {"backslash line end after an address is a break", "https://x.example/a\\\nb",
     "<p><a href=\"https://x.example/a\" target=\"_blank\">https://x.example/a</a><br>\nb</p>\n"},
    // Text shown as an address is written as it stands: no fraction, no
    // curly quote, no dash, and the quote states are left alone.
    {"bare address shown as written", "See https://doi.org/10.1145/3458817.3476141 'x'",
     "<p>See <a href=\"https://doi.org/10.1145/3458817.3476141\" target=\"_blank\">"
     "https://doi.org/10.1145/3458817.3476141</a> &lsquo;x&rsquo;</p>\n"},
    {"angle autolink and link text that is the address shown as written",
     "<https://x.example/1/2--it's> [https://x.example/a...b\\_\"c\"](https://x.example/a...b_\"c\")",
     "<p><a href=\"https://x.example/1/2--it's\" target=\"_blank\">https://x.example/1/2--it's</a> "
     "<a href=\"https://x.example/a...b_&quot;c&quot;\" target=\"_blank\">"
     "https://x.example/a...b_&quot;c&quot;</a></p>\n"},
    {"other link text keeps smart punctuation", "[1/2 -- it's](https://x.example/1/2)",
     "<p><a href=\"https://x.example/1/2\" target=\"_blank\">"
     "<sup>1</sup>&frasl;<sub>2</sub> &ndash; it&rsquo;s</a></p>\n"},
    {"a quote in an address leaves the quote state", "\"a https://x.example/\"q b\"",
     "<p>&ldquo;a <a href=\"https://x.example/&quot;q\" target=\"_blank\">"
     "https://x.example/&quot;q</a> b&rdquo;</p>\n"},
    {"invalid UTF-8 in an escaped address passes through", "https://x.example/\xC3\\_\xFF",
     "<p><a href=\"https://x.example/\xC3_\xFF\" target=\"_blank\">https://x.example/\xC3_\xFF</a></p>\n"},

    // Raw HTML, math, breaks.
    {"lone angle bracket", "x <ab", "<p>x &lt;ab</p>\n"},
    {"inline html", "x <b>y</b>", "<p>x <b>y</b></p>\n"},
    {"html comment", "a <!-- b --> c", "<p>a <!-- b --> c</p>\n"},
    {"inline math", "from $5 to $10", "<p>from <span class=\"math inline\">\\(5 to \\)</span>10</p>\n"},
    {"display math", "$$a<b$$\n\nnext",
     "<p><span class=\"math display\">\\[a&lt;b\\]</span></p>\n<p>next</p>\n"},
    {"hard breaks", "a\\\nb  \nc", "<p>a<br>\nb<br>\nc</p>\n"},
    {"reference definitions alone write nothing", "[a]: /b", ""},
};

TEST(MarkdownTest, RendersEachConstructExactly) {
  for (const Case& c : kCases) {
    EXPECT_EQ(toHtml(c.input), c.html) << c.name;
  }
}

// A link by label resolves wherever it stands, the definitions of the
// whole text known, however far ahead they are read for it: a paragraph
// of links by label written before, between and after random blocks that
// define labels (in quotes, list items, after headings, labels of two
// lines in quotes, escaped brackets, either case, "\r\n" line ends) or only
// seem to (in code, HTML blocks, continuation lines), renders alike
// everywhere. Long lists keep the line where the reading ahead starts far
// back. Runs of rules between the blocks make the text long enough to go
// out in batches, each ending at another block.
TEST(MarkdownTest, LinksByLabelResolveAlikeBeforeAndAfterTheirDefinitions) {
  const std::vector<std::string> labels = {"l0", "l1", "L2", "l 3", "l\\[4", "l5", "l6", "l7"};
  auto block = [&](std::mt19937& random) {
    const std::string& label = labels[random() % labels.size()];
    std::string u = "/u" + std::to_string(random() % 100);
    switch (random() % 14) {
      case 0: return "[" + label + "]: " + u + "\n";
      case 1: return "> [" + label + "]: " + u + "\n> quoted\n";
      case 2: return "- item\n\n  [" + label + "]: " + u + "\n- item\n";
      case 3: return "```\n[" + label + "]: /fake\n```\n";
      case 4: return "<div>\n[" + label + "]: /fake\n</div>\n";
      case 5: return "text\n[" + label + "]: /fake\n";
      case 6: return "    [" + label + "]: /fake\n";
      case 7: return "> [l\n> 3]: " + u + "\n";
      case 8: return "[" + label + "]: " + u + "\nTitle\n=====\n";
      case 9: return "[" + label + "]: " + u + "\r\n'title\r\non two lines'\r\n";
      case 10: {
        std::string list;
        for (int i = 0; i < 60; ++i) list += "- item " + std::to_string(i) + "\n";
        return list + "- [" + label + "]: " + u + "\n";
      }
      case 11: return "# Heading\n[" + label + "]: " + u + "\n";
      case 12: return "| a |\n|---|\n| [" + label + "]: /fake |\n";
      default: return std::string("Prose with [a link](/x) and [brackets] but no definition.\n");
    }
  };
  const std::string links = "Links: [l0] [one][l1] [l2][] [L 3] [l\\[4] [l5] [l6][] [l7] [l8].\n";
  std::mt19937 random(31);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t i = 0, n = 1 + random() % 12; i <= n; ++i) {
      text += links + "\n";
      if (i == n) break;
      for (std::size_t j = 0, m = 1 + random() % 4; j < m; ++j) {
        text += block(random) + "\n";
        for (std::size_t k = random() % 800; k > 0; --k) text += "***\n";
        text += "\n";
      }
    }
    std::string html = toHtml(text);
    std::vector<std::string> rendered;
    for (std::size_t at = html.find("<p>Links: "); at != std::string::npos; at = html.find("<p>Links: ", at + 1)) {
      rendered.push_back(html.substr(at, html.find("</p>", at) - at));
    }
    ASSERT_GE(rendered.size(), 2u) << text;
    for (const std::string& r : rendered) ASSERT_EQ(r, rendered.back()) << "round " << round << ":\n" << text;
  }
}

// The reading ahead that a link by label may need, case by case.
TEST(MarkdownTest, LinksByLabelReadAheadForTheirDefinitions) {
  const Case cases[] = {
      {"defined at the end", "[a]\n\n- x\n- y\n\n[a]: /u\n", "<p><a href=\"/u\">a</a></p>\n\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n"},
      {"the first definition wins, both further down", "[a]\n\n[a]: /one\n\n[A]: /two\n",
       "<p><a href=\"/one\">a</a></p>\n"},
      {"a definition in code is none", "[a]\n\n```\n[a]: /u\n```\n", "<p>[a]</p>\n\n<pre><code>[a]: /u\n</code></pre>\n"},
      {"a continuation line is no definition", "[a]\n\nx\n[a]: /u\n", "<p>[a]</p>\n\n<p>x\n[a]: /u</p>\n"},
      {"a label of two lines in a quote", "[b c]\n\n> [b\n> c]: /u\n",
       "<p><a href=\"/u\">b c</a></p>\n\n<blockquote></blockquote>\n"},
      {"read ahead from a list still open", "- [a]\n- x\n\n  [a]: /u\n",
       "<ul>\n<li><a href=\"/u\">a</a></li>\n<li>x</li>\n</ul>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toHtml(c.input), c.html) << c.name;
  }
}

TEST(MarkdownTest, LineEndsDoNotChangeTheOutput) {
  std::string unix = "# A\n\n- x\n- y\n\n| a |\n|---|\n| 1 |\n\n```\ncode\n```\n";
  std::string dos;
  std::string mac;
  for (char c : unix) {
    dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    mac += c == '\n' ? '\r' : c;
  }
  std::string expected = toHtml(unix);
  EXPECT_EQ(toHtml(dos), expected);
  EXPECT_EQ(toHtml(mac), expected);
}

TEST(MarkdownTest, NestingDeeperThanTheLimitIsDropped) {
  std::string quotes(100, '>');
  std::string html = toHtml(quotes + " deep");
  std::string open;
  for (int i = 0; i < 64; ++i) open += (i ? "\n" : "") + std::string("<blockquote>");
  EXPECT_EQ(html.find("deep"), std::string::npos);
  EXPECT_EQ(html.substr(0, open.size()), open);
  EXPECT_EQ(html.find("<blockquote>", open.size()), std::string::npos);

  std::string stars;
  for (int i = 0; i < 100; ++i) stars += "*a ";
  stars += "b";
  for (int i = 0; i < 100; ++i) stars += " a*";
  html = toHtml(stars);
  std::size_t ems = 0;
  for (std::size_t at = html.find("<em>"); at != std::string::npos; at = html.find("<em>", at + 1)) {
    ++ems;
  }
  EXPECT_EQ(ems, 64u);
  EXPECT_EQ(html.find("b"), std::string::npos);
}

std::size_t countOf(const std::string& html, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = html.find(needle); at != std::string::npos; at = html.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

std::string repeat(std::string_view s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Inputs that make naive parsers quadratic or exhaust the stack. They must
// complete (speed is judged by the benchmark) with the right structure.
TEST(MarkdownTest, PathologicalInputsComplete) {
  constexpr std::size_t kN = 100000;
  std::string references;
  for (std::size_t i = 0; i < kN / 10; ++i) references += "[r" + std::to_string(i) + "]: /u\n";
  for (std::size_t i = 0; i < kN / 10; ++i) references += "[r" + std::to_string(i) + "] ";
  std::string tableRows = "| a | b |\n|---|---|\n" + repeat("| 1 | 2 |\n", kN / 10);
  struct Pathological {
    const char* name;
    std::string input;
    std::string_view needle;
    std::size_t count;
  } cases[] = {
      {"open brackets", repeat("[", kN), "[", kN},
      {"close brackets", repeat("]", kN), "]", kN},
      {"image openers", repeat("![", kN), "![", kN},
      {"unclosed link destinations", repeat("[a](", kN / 4), "[a](", kN / 4},
      {"unclosed link titles", repeat("[a](b \"", kN / 7), "<a", 0},
      {"emphasis openers", repeat("*a ", kN), "<em>", 0},
      {"alternating delimiters", repeat("*a_", kN), "<em>", 0},
      {"underscores between words", repeat("a_", kN), "<em>", 0},
      {"strikethrough openers", repeat("~~a ", kN), "<del>", 0},
      {"deep emphasis", repeat("*a ", kN) + repeat(" a*", kN), "<em>", 64},
      {"backtick runs of growing length", [] {
         std::string s;
         for (int i = 1; i < 300; ++i) s += std::string(static_cast<std::size_t>(i), '`') + "a";
         return s;
       }(), "<code>", 0},
      {"many code spans", repeat("`a` ", kN / 4), "<code>", kN / 4},
      {"angle brackets", repeat("<", kN), "&lt;", kN},
      {"unclosed tags", repeat("<a b=\"", kN / 6), "&lt;a", kN / 6},
      {"unclosed comments", "x " + repeat("<!--", kN / 4), "&lt;!", kN / 4},
      {"dollars", repeat("$a", kN), "math inline", kN / 2},
      {"one long bare address", repeat("http://", kN / 7), "<a", 1},
      {"reference definitions", references, "<a href=\"/u\">", kN / 10},
      {"deep block quotes", repeat(">", kN) + " x", "<blockquote>", 64},
      {"deep lists", repeat("- ", kN) + "x", "<ul>", 64},
      {"deep lists drop their content", repeat("- ", kN) + "x", "x", 0},
      {"deep indented lists", [] {
         std::string s;
         for (std::size_t i = 0; i < 2000; ++i) s += std::string(2 * i, ' ') + "- a\n";
         return s;
       }(), "<li>", 64},
      {"long table", tableRows, "<tr>", kN / 10 + 1},
      {"wide table", "|" + repeat("a|", kN / 4) + "\n|" + repeat("-|", kN / 4) + "\n", "<th>", kN / 4},
      {"many paragraphs", repeat("a\n\n", kN / 3), "<p>", kN / 3},
      {"many definitions", repeat("T\n: d\n", kN / 6), "<dd>", kN / 6},
  };
  for (const Pathological& c : cases) {
    EXPECT_EQ(countOf(toHtml(c.input), c.needle), c.count) << c.name;
  }

  // Short rows under a wide header get empty cells only up to the input's
  // size in all, so the output cannot grow with its square.
  std::string shortRows =
      "|" + repeat("a|", kN / 4) + "\n|" + repeat("-|", kN / 4) + "\n" + repeat("|x|\n", kN / 2);
  EXPECT_EQ(countOf(toHtml(shortRows), "<td></td>"), shortRows.size());
  EXPECT_EQ(countOf(toHtml(shortRows), "<td>x</td>"), kN / 2);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A CV as the Google Docs Markdown export writes it.
TEST(MarkdownTest, RendersAGoogleDocsExport) {
  std::string dir = CVSYNC_SOURCE_DIR "/platform/markdown/testdata/";
  std::string input = readFile(dir + "cv.md");
  std::string expected = readFile(dir + "cv.html");
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(toHtml(input), expected);
}

// The streamed pieces join into exactly what toHtml returns, the newlines
// that depend on whether anything was written before included; a large
// document comes in several pieces, none of them empty.
TEST(MarkdownTest, StreamedPiecesJoinIntoTheWholeHtml) {
  std::string cv = readFile(CVSYNC_SOURCE_DIR "/platform/markdown/testdata/cv.md");
  ASSERT_FALSE(cv.empty());
  struct Streamed {
    const char* name;
    std::string input;
    bool severalPieces;
  } cases[] = {
      {"empty input", "", false},
      {"one heading", "# a", false},
      {"many exports in a row", repeat(cv + "\n\n", 40), true},
      {"many small paragraphs", repeat("x\n\n", 100000), true},
      {"one long list", repeat("- item\n", 50000), true},
  };
  for (const Streamed& c : cases) {
    std::string joined;
    std::size_t pieces = 0;
    bool emptyPiece = false;
    streamHtml(c.input, [&](std::string_view piece) {
      ++pieces;
      emptyPiece = emptyPiece || piece.empty();
      joined += piece;
    });
    EXPECT_EQ(joined, toHtml(c.input)) << c.name;
    EXPECT_FALSE(emptyPiece) << c.name;
    EXPECT_EQ(pieces > 1, c.severalPieces) << c.name << ": " << pieces << " pieces";
  }
}

// Blocks are written a batch at a time while the rest is still being read.
// Wherever a batch ends, a document renders as it does alone: here after
// rules enough to end a batch just before, within or after each construct
// of the tail, whose newlines and links depend on what came before it.
TEST(MarkdownTest, BlocksRenderAlikeWhereverABatchEnds) {
  const std::string tail =
      "Term\n: one\n\nOther\n: two\n\nOther\n: three\n\n"  // a term joins the list above
      "para\n\n> quote\n\npara\n\n- a\n- b\n\npara [r]\n\n"
      "# Summary\n\n# Summary\n\n| a |\n|---|\n| 1 |\nTable: cap\n\n"
      "[r]: /defined-below\n";
  const std::string alone = toHtml(tail);
  for (std::size_t rules = 1990; rules < 2050; ++rules) {
    std::string rulesOnly = repeat("---\n", rules);
    EXPECT_EQ(toHtml(rulesOnly + tail), toHtml(rulesOnly) + "\n" + alone) << rules << " rules";
  }
}

// A document inside one top-level block quote or loose list is written a
// batch of children at a time, the items of a long list still tight are
// kept as records until its end shows it tight or loose, and so are the
// rows of a long table until its end shows whether a caption makes it a
// figure. Thousands of copies of a part, then a tail, render as two and
// three copies show: the third copy's markup repeated.
TEST(MarkdownTest, LongBlockQuotesAndListsRenderAsShortOnes) {
  struct Repeated {
    const char* part;
    const char* tail;
    const char* head = "";
  } cases[] = {
      {"> para\n>\n", ""},  // a block quote
      {"> ---\n> - a\n> - b\n>\n> Term\n> : def\n>\n", ""},
      {"- item\n\n  > quote\n\n  para\n", ""},  // a loose list
      {"- para\n\n  ---\n- [x]\n\n[x]: /u\n", ""},
      {"- tight, written whole\n", ""},
      {"- item\n-\n", "> a quote after\n"},  // with empty items
      {"- 'item' -- 1/2\n", "\n- the last one shows the list loose\n"},
      {"- item\n", "- the last has\n\n  two paragraphs\n"},
      {"- item\n", "- lazy\ncontinuation\n- then\n\n- loose\n"},
      {"- item\n", "- nested\n  - a\n\n  - b\n"},
      {"- item\n", "\n* a list after\n* this one\n\n1. and\n2. another\n"},
      {"- item of\n  two lines\n", "\n- loose\n"},
      {"1. item\n", "- # Heading\n"},
      // Items of a tight list kept as bytes, whatever they hold.
      {"- > quote\n", ""},
      {"- a\n  - b\n    > c\n  ```\n  code\n  ```\n", "- # last {#id}\n"},
      {"- a\n  b\n- [x]\n\n  c\n", "\n[x]: /u \"title\"\n"},
      // The rows of a long table kept as places, with or without a caption.
      {"| 1 | *2* |\n", "Table: Results {#res}\n", "| a | b |\n|---|:-:|\n"},
      {"| narrow |\n", "", "| a | b | c |\n|---|---|---|\n"},
      {"|x|y|z|\n", "\npara\n", "| a | b |\n|--:|---|\n"},
  };
  for (const Repeated& c : cases) {
    std::string two = toHtml(c.head + repeat(c.part, 2) + c.tail);
    std::string three = toHtml(c.head + repeat(c.part, 3) + c.tail);
    std::size_t front = 0;
    while (front < two.size() && two[front] == three[front]) ++front;
    std::string third = three.substr(front, three.size() - two.size());
    std::size_t copies = 6000;
    std::string expected = two.substr(0, front) + repeat(third, copies - 2) + two.substr(front);
    std::string html = toHtml(c.head + repeat(c.part, copies) + c.tail);
    // Compared whole: a diff of strings this long takes gtest too long.
    std::size_t same = 0;
    while (same < html.size() && same < expected.size() && html[same] == expected[same]) ++same;
    EXPECT_TRUE(html == expected) << c.part << c.tail << ": differs from byte " << same << " on";
  }
}

// The renderer's own memory is counted as it grows: a document fits a
// budget when what it holds at once does, however long it is, and is
// refused with where it ran out when it does not.
TEST(MarkdownTest, RenderingIsCheckedAgainstAMemoryBudget) {
  constexpr std::size_t kLimit = 4 << 20;
  struct Budgeted {
    const char* name;
    std::string input;
    std::string error;  // a pattern; empty when it fits
  } cases[] = {
      {"inline constructs that close as they come", repeat("*a* `b` [c](d) <e> f  \n", 300000), ""},
      {"a long table", "| a | b |\n|---|---|\n" + repeat("| 1 | 2 |\n", 600000), ""},
      {"openers that never close", "# Title\n\n" + repeat("*a ", 1 << 20),
       "the block at line 3 \\(3\\.0 MiB\\) holds more open inline syntax than fits"},
      {"brackets in a paragraph copied from a block quote",
       "> " + repeat("[", 1 << 19) + "\n> " + repeat("[", 1 << 19) + "\n",
       "the block at line 3 \\(1\\.0 MiB\\) holds more open inline syntax than fits"},
      // Its items take a few bytes each until its end shows it tight.
      {"a long tight list of quotes", repeat("- > a\n", 1 << 20),
       "by line [0-9]{6} its blocks, headings and link definitions take more than fits"},
  };
  for (const Budgeted& c : cases) {
    Status fits = checkRenderable(c.input, kLimit);
    EXPECT_THAT(fits.ok() ? "" : fits.error().message(), testing::MatchesRegex(c.error)) << c.name;
  }
  EXPECT_TRUE(checkRenderable(repeat("- > a\n", 1 << 20), 64 << 20).ok());
}

}  // namespace
}  // namespace markdown
