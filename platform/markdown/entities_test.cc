/*
 * Runs the name lookup and the decoding of whole texts over tables of input and expected UTF-8.
 * The lookup is tried with bare names, the decoder with the '&', ';' and '#' around them and with
 * malformed references that must come back unchanged.
 */
#include "platform/markdown/entities.h"

#include <gtest/gtest.h>

#include <string>

namespace markdown {
namespace {

TEST(EntitiesTest, LookupNamedReference) {
  struct Case {
    const char* name;
    const char* utf8;
  };
  // The first and last entries try both ends of the binary search, and pairs such as "eacute" and
  // "Eacute" show that case matters.
  const Case found[] = {
      {"AElig", "\xC3\x86"},  // first in the table
      {"zwnj", "\xE2\x80\x8C"},  // last
      {"eacute", "\xC3\xA9"},
      {"Eacute", "\xC3\x89"},
      {"amp", "&"},
      {"AMP", "&"},
      {"quot", "\""},
      {"NewLine", "\n"},
      {"nbsp", "\xC2\xA0"},
      {"CounterClockwiseContourIntegral", "\xE2\x88\xB3"},
      {"NotEqualTilde", "\xE2\x89\x82\xCC\xB8"},  // two code points
      {"fjlig", "fj"},
  };
  for (const Case& c : found) {
    // Starts non-empty to show that the text is appended, and below that a miss leaves it
    // untouched.
    std::string out = "x";
    EXPECT_TRUE(lookupNamedReference(c.name, out)) << c.name;
    EXPECT_EQ(out, std::string("x") + c.utf8) << c.name;
  }
  // "zzzz" sorts after "zwnj", so the search runs off the table's end; the others stop at an entry
  // whose name differs.
  for (const char* name : {"", "EACUTE", "eacutex", "eacute;", "&eacute", "zzzz", "A"}) {
    std::string out = "x";
    EXPECT_FALSE(lookupNamedReference(name, out)) << name;
    EXPECT_EQ(out, "x") << name;
  }
}

TEST(EntitiesTest, DecodeCharacterReferences) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  // The overlong numbers check that the value saturates instead of wrapping round to some valid
  // character. The name of 32 letters is one longer than "CounterClockwiseContourIntegral".
  // Expected bytes followed by a digit are split into two literals, as a hex escape would take in
  // the digit.
  const Case cases[] = {
      {"", ""},
      {"plain/path?x=1", "plain/path?x=1"},
      {"a&amp;b", "a&b"},
      {"&lt;&gt;&quot;", "<>\""},
      {"&copy;2024", "\xC2\xA9" "2024"},
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
      // No double decoding.
      {"&amp;lt;", "&lt;"},
      // Named references need their ';'.
      {"&copy 2024", "&copy 2024"},
      {"?a=1&copy=2&amp=3", "?a=1&copy=2&amp=3"},
      {"&notit;", "&notit;"},
      {"&unknown;", "&unknown;"},
      {"&EACUTE;", "&EACUTE;"},
      {"&;", "&;"},
      {"&", "&"},
      {"a&", "a&"},
      {"&&amp;", "&&"},
      {"&e\xC3\xA9;", "&e\xC3\xA9;"},
      {"&ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef;", "&ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef;"},
      // Numeric references, ';' optional.
      {"&#65;&#66;", "AB"},
      {"&#233;", "\xC3\xA9"},
      {"&#xE9;", "\xC3\xA9"},
      {"&#Xe9;", "\xC3\xA9"},
      {"&#233", "\xC3\xA9"},
      {"&#233x", "\xC3\xA9x"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#0000065;", "A"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#x7F;", "\x7F"},
      // Not numbers at all.
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#xg;", "&#xg;"},
      {"&#", "&#"},
      {"&#-1;", "&#-1;"},
      // Replaced by U+FFFD.
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#xD800;", "\xEF\xBF\xBD"},
      {"&#xDFFF;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#99999999999999999999999;", "\xEF\xBF\xBD"},
      {"&#xFFFFFFFFFFFFFFFF1;", "\xEF\xBF\xBD"},
      // 0x80-0x9F as windows-1252; its holes keep their value.
      {"&#128;", "\xE2\x82\xAC"},
      {"&#x92;", "\xE2\x80\x99"},
      {"&#x9F;", "\xC5\xB8"},
      {"&#x81;", "\xC2\x81"},
      {"&#x9D;", "\xC2\x9D"},
      {"&#xA0;", "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeCharacterReferences(c.text), c.decoded) << c.text;
  }
}

}  // namespace
}  // namespace markdown
