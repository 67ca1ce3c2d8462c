#include "platform/markdown/heading_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace markdown {
namespace {

TEST(HeadingIdsTest, AutomaticHeadingId) {
  struct Case {
    const char* text;
    const char* id;
  };
  const Case cases[] = {
      {"Work Experience", "work-experience"},
      {"Skills & Tools", "skills-tools"},
      {"Caf\xC3\xA9 (2024)", "caf\xC3\xA9-2024"},
      {"*\xC3\x9C" "ber* uns", "\xC3\xBC" "ber-uns"},
      {"!!!", "empty"},
      {"", "empty"},
      {"  --lead and trail--  ", "lead-and-trail"},
      {"snake_case", "snake-case"},
      {"[Link](http://x.y)", "link-http-x-y"},
      {"&amp; co", "amp-co"},
      // Greek capitals by the simple mapping: no final sigma.
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},
      // Numbers of every kind stay: superscript two (No), Roman numeral
      // twelve (Nl, lower-cased too), Arabic-Indic three (Nd).
      {"x\xC2\xB2 \xE2\x85\xAB \xD9\xA3", "x\xC2\xB2-\xE2\x85\xBB-\xD9\xA3"},
      {"\xE6\x97\xA5\xE6\x9C\xAC \xE3\x83\x86", "\xE6\x97\xA5\xE6\x9C\xAC-\xE3\x83\x86"},
      // A combining mark is not a letter, an emoji not a number.
      {"e\xCC\x81x", "e-x"},
      {"\xF0\x9F\x8E\x89 Party", "party"},
      // Invalid bytes separate like any other non-letter.
      {"a\xFF" "b", "a-b"},
      {"a\xC3", "a"},
      {"\xE2\x82" "b", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(automaticHeadingId(c.text), c.id) << c.text;
  }
}

std::vector<std::string> claimAll(const std::vector<std::string>& ids) {
  HeadingIds automatic;
  std::vector<std::string> out;
  for (const std::string& id : ids) out.emplace_back(automatic.claim(id));
  return out;
}

std::vector<std::string> uniqueAll(const std::vector<std::string>& ids) {
  HeadingIds registry;
  std::vector<std::string> out;
  for (const std::string& id : ids) out.emplace_back(registry.unique(id));
  return out;
}

using Ids = std::vector<std::string>;

TEST(HeadingIdsTest, AutomaticIdsTakeTheFirstFreeSuffix) {
  EXPECT_EQ(claimAll({"intro", "intro"}), (Ids{"intro", "intro-1"}));
  EXPECT_EQ(claimAll({"empty", "empty"}), (Ids{"empty", "empty-1"}));
  EXPECT_EQ(claimAll({"x", "x", "x"}), (Ids{"x", "x-1", "x-2"}));
  // A heading whose own id looks like a suffixed one.
  EXPECT_EQ(claimAll({"a", "a-1", "a"}), (Ids{"a", "a-1", "a-2"}));
  EXPECT_EQ(claimAll({"x-1", "x", "x"}), (Ids{"x-1", "x", "x-2"}));
  EXPECT_EQ(claimAll({"a", "a", "a-1"}), (Ids{"a", "a-1", "a-1-1"}));
  // Suffixes taken after an earlier search are still skipped.
  EXPECT_EQ(claimAll({"x", "x", "x-2", "x"}), (Ids{"x", "x-1", "x-2", "x-3"}));
}

TEST(HeadingIdsTest, RegistryFollowsCountersOfEachId) {
  EXPECT_EQ(uniqueAll({"intro", "intro"}), (Ids{"intro", "intro-1"}));
  EXPECT_EQ(uniqueAll({"x", "x", "x"}), (Ids{"x", "x-1", "x-2"}));
  EXPECT_EQ(uniqueAll({"a", "b", "a", "b"}), (Ids{"a", "b", "a-1", "b-1"}));
  // Automatic ids already distinct pass unchanged.
  EXPECT_EQ(uniqueAll({"intro", "intro-1", "intro-2"}),
            (Ids{"intro", "intro-1", "intro-2"}));
  // When the next numbered id is registered already, "-1" is appended to the
  // candidate, whose own counter then decides; the counter of the first
  // candidate is left as it was.
  EXPECT_EQ(uniqueAll({"x", "x-1", "x", "x"}), (Ids{"x", "x-1", "x-1-1", "x-1-2"}));
  EXPECT_EQ(uniqueAll({"x", "x", "x-1"}), (Ids{"x", "x-1", "x-1-1"}));
  EXPECT_EQ(uniqueAll({"x", "x", "x-2", "x"}), (Ids{"x", "x-1", "x-2", "x-1-1"}));
}

}  // namespace
}  // namespace markdown
