/*
 * Checks lowerHex on empty input and on bytes at both ends of the range.
 */
#include "platform/text/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(LowerHex, TwoDigitsPerByteInOrder) {
  EXPECT_EQ(lowerHex(""), "");
  // The explicit length keeps the leading NUL from ending the string.
  EXPECT_EQ(lowerHex(std::string("\x00\x01\x7f\x80\xab\xff", 6)), "00017f80abff");
}

}  // namespace
}  // namespace text
