#include "platform/text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unicode {
namespace {

TEST(DecodeUtf8, ValidAndInvalidSequences) {
  struct Case {
    std::string bytes;
    char32_t want;
    std::size_t len;
  };
  const std::vector<Case> cases = {
      {"A", U'A', 1},
      {"\x7f", 0x7F, 1},
      {"\xc3\xa9x", 0xE9, 2},
      {"\xe2\x82\xac", 0x20AC, 3},
      {"\xef\xbf\xbd", 0xFFFD, 3},  // a real U+FFFD uses all three bytes
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\x80", kReplacement, 1},              // lone continuation byte
      {"\xc0\x80", kReplacement, 1},          // overlong NUL
      {"\xc1\xbf", kReplacement, 1},          // overlong
      {"\xe0\x80\x80", kReplacement, 1},      // overlong three-byte form
      {"\xf0\x8f\xbf\xbf", kReplacement, 1},  // overlong four-byte form
      {"\xed\xa0\x80", kReplacement, 1},      // surrogate half
      {"\xf4\x90\x80\x80", kReplacement, 1},  // past U+10FFFF
      {"\xf5\x80\x80\x80", kReplacement, 1},
      {"\xff", kReplacement, 1},
      {"\xe2\x82", kReplacement, 1},  // truncated
      {"\xe2\x28\xa1", kReplacement, 1},
  };
  for (const Case& c : cases) {
    std::size_t len = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, len), c.want) << testing::PrintToString(c.bytes);
    EXPECT_EQ(len, c.len) << testing::PrintToString(c.bytes);
  }
}

TEST(AppendUtf8, RoundTripsEveryScalarValue) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string s;
    appendUtf8(s, c);
    std::size_t len = 0;
    ASSERT_EQ(decodeUtf8(s, len), c);
    ASSERT_EQ(len, s.size());
  }
}

TEST(AppendUtf8, NonScalarValuesBecomeReplacement) {
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string s;
    appendUtf8(s, c);
    EXPECT_EQ(s, "\xef\xbf\xbd");
  }
}

TEST(Categories, SpotChecks) {
  struct Case {
    char32_t c;
    bool letter, number, print, space;
  };
  const std::vector<Case> cases = {
      {U'a', true, false, true, false},
      {U'7', false, true, true, false},
      {U' ', false, false, true, true},
      {U'\t', false, false, false, true},
      {U'~', false, false, true, false},       // Sm
      {0x7F, false, false, false, false},      // DEL
      {0x85, false, false, false, true},       // NEL
      {0xA0, false, false, false, true},       // no-break space
      {0xB2, false, true, true, false},        // superscript two, No
      {0x1C5, true, false, true, false},       // Dž, Lt
      {0x301, false, false, true, false},      // combining acute, Mn
      {0x378, false, false, false, false},     // unassigned
      {0x660, false, true, true, false},       // Arabic-Indic zero, Nd
      {0x1680, false, false, false, true},     // Ogham space mark
      {0x180E, false, false, false, false},    // Mongolian vowel separator, Cf
      {0x200B, false, false, false, false},    // zero width space, Cf
      {0x2028, false, false, false, true},     // line separator, Zl
      {0x2160, false, true, true, false},      // Roman numeral one, Nl
      {0x3000, false, false, false, true},     // ideographic space
      {0x4E00, true, false, true, false},      // inside a First/Last range
      {0x9FFF, true, false, true, false},      // end of that range
      {0xD7A3, true, false, true, false},      // last Hangul syllable
      {0xE000, false, false, false, false},    // private use
      {0xFFFD, false, false, true, false},     // So
      {0x1F600, false, false, true, false},    // emoji, So
      {0x20000, true, false, true, false},
      {0xE0001, false, false, false, false},   // language tag, Cf
      {0x10FFFF, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.c));
    EXPECT_EQ(isLetter(c.c), c.letter);
    EXPECT_EQ(isNumber(c.c), c.number);
    EXPECT_EQ(isPrint(c.c), c.print);
    EXPECT_EQ(isSpace(c.c), c.space);
  }
}

TEST(CaseMappings, LowerAndFold) {
  struct Case {
    char32_t c, lower, fold;
  };
  const std::vector<Case> cases = {
      {U'A', U'a', U'a'},
      {U'a', U'a', U'a'},
      {U'_', U'_', U'_'},
      {0xC0, 0xE0, 0xE0},
      {0xD7, 0xD7, 0xD7},        // multiplication sign between two cased runs
      {0x100, 0x101, 0x101},     // alternating upper/lower pairs
      {0x101, 0x101, 0x101},
      {0x12E, 0x12F, 0x12F},
      {0x130, U'i', 0x130},      // İ lower-cases but has no simple folding
      {0x17F, 0x17F, U's'},      // long s folds to s
      {0x3A3, 0x3C3, 0x3C3},
      {0x3C2, 0x3C2, 0x3C3},     // final sigma folds to sigma
      {0x1E9E, 0xDF, 0xDF},      // capital sharp s, status S
      {0x212A, U'k', U'k'},      // Kelvin sign
      {0x13A0, 0xAB70, 0x13A0},  // Cherokee folds to the capital
      {0xAB70, 0xAB70, 0x13A0},
      {0x10400, 0x10428, 0x10428},
      {0x1E921, 0x1E943, 0x1E943},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<uint32_t>(c.c));
    EXPECT_EQ(toLower(c.c), c.lower);
    EXPECT_EQ(simpleFold(c.c), c.fold);
  }
}

TEST(CaseMappings, FoldingIsIdempotentEverywhere) {
  // A fault in the generated runs (a wrong stride or an overlap) shows up as
  // a folded character that folds again.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const char32_t f = simpleFold(c);
    ASSERT_EQ(simpleFold(f), f) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(EqualFold, Cases) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"account_id", "Account_ID", true},
      {"name", "NAME", true},
      {"name", "Name", true},
      {"account_id", "account-id", false},
      {"account_id", "accountid", false},
      {"name", "nam", false},
      {"s", "\xc5\xbf", true},                 // long s
      {"k", "\xe2\x84\xaa", true},             // Kelvin sign, different lengths
      {"\xcf\x83", "\xcf\x82", true},          // sigma, final sigma
      {"i", "\xc4\xb0", false},                // İ has no simple folding
      {"\xff", "\xff", true},                  // an invalid byte matches itself
      {"\xff", "\xfe", false},
      {"\xff", "\xef\xbf\xbd", false},         // but not U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
    EXPECT_EQ(equalFold(c.b, c.a), c.equal) << testing::PrintToString(c.b) << " " << testing::PrintToString(c.a);
  }
}

TEST(ToLowerUtf8, MapsCharactersAndKeepsInvalidBytes) {
  EXPECT_EQ(toLowerUtf8("MiXeD"), "mixed");
  EXPECT_EQ(toLowerUtf8("\xc3\x80" "B\xff" "C"), "\xc3\xa0" "b\xff" "c");
  EXPECT_EQ(toLowerUtf8("\xe2\x84\xaa"), "k");    // shrinks from three bytes to one
  EXPECT_EQ(toLowerUtf8("\xc4\xb0"), "i");
  EXPECT_EQ(toLowerUtf8(""), "");
}

}  // namespace
}  // namespace unicode
