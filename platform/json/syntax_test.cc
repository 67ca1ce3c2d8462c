/*
 * Runs checkSyntax over literal inputs and compares the outcome with the exact wording of its
 * errors. Tables of inputs go through expectAll, which cuts the line and column off a message
 * before comparing, so those tables state only the cause; the test of places and the depth test
 * compare whole messages. The checker stops at the first byte it refuses, so a rejected input
 * shows one cause even when more faults follow it. The wording is pinned here: rewording a context
 * string in syntax.cc means changing rows in these tables.
 */
#include "platform/json/syntax.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace json {
namespace {

// The input is a std::string rather than a C string, so that a row can hold a zero byte.
struct Case {
  std::string input;
  std::string error;  // "" when the input is accepted
};

// Compares the words of each error; the place that follows an invalid
// character is checked by NamesThePlaceOfTheOffendingCharacter.
void expectAll(const std::vector<Case>& cases) {
  // Anchored at the end of the message, so it finds nothing when the advice about straight quotes
  // follows the place. Rows with typographic quotes therefore belong in the test of places, not in
  // a table for this function.
  static const std::regex place(" \\(line [0-9]+, column [0-9]+\\)$");
  for (const Case& c : cases) {
    Status status = checkSyntax(c.input);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is read only from a
      // status that holds an error.
      EXPECT_TRUE(status.ok()) << "input: " << c.input << "\nerror: " << status.error().message();
    } else if (status.ok()) {
      // Does not leave the loop, so the remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.input;
    } else {
      const std::string& message = status.error().message();
      // The expected text decides whether a place must be present: "invalid character" messages
      // need one, "unexpected end of JSON input" must come without.
      const bool invalid = c.error.starts_with("invalid character");
      EXPECT_EQ(std::regex_search(message, place), invalid) << message;
      EXPECT_EQ(std::regex_replace(message, place, ""), c.error) << "input: " << c.input;
    }
  }
}

// The number rows walk the number states: "-12.5e+3" goes from Minus to Integer, back through Zero
// at the point, then Dot, Fraction, Exponent, ExponentSign and ExponentDigits, where the data may
// end. The nested row repeats the key "a" and still passes, because the checker keeps no keys to
// compare.
TEST(CheckSyntax, AcceptsOneValueWithSurroundingWhitespace) {
  expectAll({
      {"null", ""},
      {" \t\r\n{} \t\r\n", ""},
      {"0", ""},
      {"-0", ""},
      {"-12.5e+3", ""},
      {"1E-7", ""},
      {"0.0e0", ""},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00aF\"", ""},
      {"\"\xff\x7f\"", ""},  // any byte from 0x20 up is allowed in a string
      {"[true,false,null,{\"a\":[1,{}],\"a\":\"\"}]", ""},
      {"{\"\":0}", ""},
  });
}

// Every byte of these inputs is accepted, and the error comes from complete() after the loop. It
// refuses for one of two reasons: a container is still open, as in "[[1]", where one of the two
// levels was closed, or the state is one in which no value has ended, as in "1." (Dot) or "tru"
// (Literal).
TEST(CheckSyntax, UnexpectedEnd) {
  const std::string end = "unexpected end of JSON input";
  expectAll({
      {"", end},
      {" \n\t\r", end},
      {"[", end},
      {"[1,", end},
      {"{\"a\"", end},
      {"{\"a\":", end},
      {"{\"a\":1", end},
      {"\"abc", end},
      {"\"\\", end},
      {"\"\\u12", end},
      {"-", end},
      {"1.", end},
      {"1e", end},
      {"1.0e+", end},
      {"tru", end},
      {"nul", end},
      {"[[1]", end},
  });
}

// The message depends on where the checker stands, not on the byte alone. In "-01" the '0'
// completes the integer part, so the '1' is met after a finished number: at the top level that
// reads "after top-level value", inside an array "after array element". A comma commits the
// checker to another element or key, which is why "[1,]" complains about the bracket and not the
// comma.
TEST(CheckSyntax, InvalidCharacterContexts) {
  expectAll({
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\":}", "invalid character '}' looking for beginning of value"},
      {"{,}", "invalid character ',' looking for beginning of object key string"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{'a':1}", "invalid character '\\'' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{} }", "invalid character '}' after top-level value"},
      {"{}\n}", "invalid character '}' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"-01", "invalid character '1' after top-level value"},
      {"[-01]", "invalid character '1' after array element"},
      {"01", "invalid character '1' after top-level value"},
      {"1.e3", "invalid character 'e' after decimal point in numeric literal"},
      {"[1.]", "invalid character ']' after decimal point in numeric literal"},
      {"1.0e+]", "invalid character ']' in exponent of numeric literal"},
      {"1ea", "invalid character 'a' in exponent of numeric literal"},
      {"[.5]", "invalid character '.' looking for beginning of value"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {"tx", "invalid character 'x' in literal true (expecting 'r')"},
      {"trx", "invalid character 'x' in literal true (expecting 'u')"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"fx", "invalid character 'x' in literal false (expecting 'a')"},
      {"fax", "invalid character 'x' in literal false (expecting 'l')"},
      {"falx", "invalid character 'x' in literal false (expecting 's')"},
      {"falsx", "invalid character 'x' in literal false (expecting 'e')"},
      {"nx", "invalid character 'x' in literal null (expecting 'u')"},
      {"nux", "invalid character 'x' in literal null (expecting 'l')"},
      {"nulx", "invalid character 'x' in literal null (expecting 'l')"},
      {"True", "invalid character 'T' looking for beginning of value"},
  });
}

// A refused byte is shown by its own value, not as part of its UTF-8 character: a byte order mark
// starts with EF, which is 'ï' in Latin-1. Bytes from C0 up are decoded first, but only to look
// for a typographic quote. The zero byte needs its explicit length, since a C string would end
// before it.
TEST(CheckSyntax, QuotesTheOffendingByteAsLatin1Character) {
  expectAll({
      {"\xEF\xBB\xBF{}", "invalid character 'ï' looking for beginning of value"},
      {std::string("\0", 1), "invalid character '\\x00' looking for beginning of value"},
      {"\x7f", "invalid character '\\x7f' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      {"\xA0", "invalid character '\\u00a0' looking for beginning of value"},
      {"\xAD", "invalid character '\\u00ad' looking for beginning of value"},
      {"\xE9", "invalid character 'é' looking for beginning of value"},
      {"\xFF", "invalid character 'ÿ' looking for beginning of value"},
      {"\"", "unexpected end of JSON input"},
      {"[1\"", "invalid character '\"' after array element"},
      {"\\", "invalid character '\\\\' looking for beginning of value"},
      {"\"\t\"", "invalid character '\\t' in string literal"},
      {"\"\x1f\"", "invalid character '\\x1f' in string literal"},
      {"{\"a\":1\x0b}", "invalid character '\\v' after object key:value pair"},
      {"{\"a\":1\f}", "invalid character '\\f' after object key:value pair"},
      {"[1,2,]", "invalid character ']' looking for beginning of value"},
      {"[1,2] ,", "invalid character ',' after top-level value"},
  });
}

TEST(CheckSyntax, NamesThePlaceOfTheOffendingCharacter) {
  const std::string straight = ": JSON needs straight quotes (\")";
  // Some literals are split after a hex escape because "e" and "a" are hex digits and would be
  // read as part of it. Tabs and carriage returns count as one column each, so the bracket after
  // two tabs is at column 3.
  const std::vector<Case> cases = {
      {"}", "invalid character '}' looking for beginning of value (line 1, column 1)"},
      // A trailing comma: the place is the brace after it, on the next line.
      {"{\n  \"a\": 1,\n}\n", "invalid character '}' looking for beginning of object key string (line 3, column 1)"},
      {"{\r\n\"a\":\r\n x}", "invalid character 'x' looking for beginning of value (line 3, column 2)"},
      // Columns count characters: "ä" and "€" are one each.
      {"{\"\xC3\xA4\xE2\x82\xAC\": 1 2}", "invalid character '2' after object key:value pair (line 1, column 10)"},
      {"[1]\n\n\t\t]", "invalid character ']' after top-level value (line 3, column 3)"},
      // A typographic quote is shown whole, with the advice.
      {"{\n \"name\": \xE2\x80\x9C" "en\xE2\x80\x9D\n}",
       "invalid character '\xE2\x80\x9C' looking for beginning of value (line 2, column 10)" + straight},
      {"{\xE2\x80\x9Dname\": 1}", "invalid character '\xE2\x80\x9D' looking for beginning of object key string (line 1, column 2)" + straight},
      {"{\"a\": \xE2\x80\x98x\xE2\x80\x99}", "invalid character '\xE2\x80\x98' looking for beginning of value (line 1, column 7)" + straight},
      {"[\xE2\x80\x9E" "a\"]", "invalid character '\xE2\x80\x9E' looking for beginning of value (line 1, column 2)" + straight},
      {"[\xC2\xAB" "a\xC2\xBB]", "invalid character '\xC2\xAB' looking for beginning of value (line 1, column 2)" + straight},
      // Any other character beyond ASCII stays its first byte, as Latin-1.
      {"[\xE2\x82\xAC]", "invalid character '\xC3\xA2' looking for beginning of value (line 1, column 2)"},
      {"[\xE2\x80]", "invalid character '\xC3\xA2' looking for beginning of value (line 1, column 2)"},
  };
  for (const Case& c : cases) {
    Status status = checkSyntax(c.input);
    // Ends the test on an accepted input, because the next line reads the error.
    ASSERT_FALSE(status.ok()) << c.input;
    EXPECT_EQ(status.error().message(), c.error) << c.input;
  }
  // Inside a string a typographic quote is text like any other.
  EXPECT_TRUE(checkSyntax("{\"name\": \"\xE2\x80\x9C" "en\xE2\x80\x9D\"}").ok());
}

TEST(CheckSyntax, NestingDepthLimit) {
  // Depth 2 with brackets gives "[[]]".
  auto nested = [](int depth, char open, char close) {
    return std::string(static_cast<std::size_t>(depth), open) +
           std::string(static_cast<std::size_t>(depth), close);
  };
  EXPECT_TRUE(checkSyntax(nested(kMaxDepth, '[', ']')).ok());
  // The first 10000 brackets fill columns 1 to 10000, so the refused one is at column 10001.
  Status deep = checkSyntax(nested(kMaxDepth + 1, '[', ']'));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message(), "invalid character '[' exceeded max depth (line 1, column 10001)");

  // Each repetition opens one object and leaves it waiting for its value, so the innermost value
  // sits at exactly the limit.
  std::string objects;
  for (int i = 0; i < kMaxDepth; ++i) objects += "{\"a\":";
  // Even an empty object takes a level of its own, the 10001st, and is refused; the number in the
  // next line takes none and passes.
  EXPECT_FALSE(checkSyntax(objects + "{}" + std::string(kMaxDepth, '}')).ok());
  EXPECT_TRUE(checkSyntax(objects + "1" + std::string(kMaxDepth, '}')).ok());

  // Far beyond the limit the checker stops at the first excess byte.
  Status huge = checkSyntax(std::string(1000000, '['));
  // The input never closes a bracket, yet the error is about depth and not about the end of the
  // data, since the checker returns before reaching it.
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().message(), "invalid character '[' exceeded max depth (line 1, column 10001)");
}

}  // namespace
}  // namespace json
