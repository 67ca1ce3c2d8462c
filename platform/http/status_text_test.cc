/*
 * Pins statusText() to the exact phrases of six codes, and to the empty text for both an
 * unassigned 2xx code and zero.
 */
#include "platform/http/status_text.h"

#include <gtest/gtest.h>

namespace http {
namespace {

TEST(StatusTextTest, StandardPhrasesAndUnknownCodes) {
  EXPECT_EQ(statusText(200), "OK");
  EXPECT_EQ(statusText(204), "No Content");
  EXPECT_EQ(statusText(302), "Found");
  EXPECT_EQ(statusText(404), "Not Found");
  EXPECT_EQ(statusText(418), "I'm a teapot");
  EXPECT_EQ(statusText(503), "Service Unavailable");
  EXPECT_EQ(statusText(299), "");
  EXPECT_EQ(statusText(0), "");
}

}  // namespace
}  // namespace http
