#include "platform/markdown/references.h"

#include <gtest/gtest.h>

namespace markdown {
namespace {

TEST(ReferencesTest, ReadsDefinitionsAtTheStart) {
  ReferenceMap refs("");
  std::string_view text =
      "[a]: /one\n"
      "[B]:\n  <two three> 'T'\n"
      "[c]: /four \"x\"\n"
      "Text after\n";
  EXPECT_EQ(parseReferenceDefinitions(text, refs), text.find("Text"));
  ASSERT_NE(refs.find("A"), nullptr);
  EXPECT_EQ(refs.view(refs.find("A")->destination), "/one");
  EXPECT_FALSE(refs.find("a")->hasTitle);
  ASSERT_NE(refs.find("b"), nullptr);
  EXPECT_EQ(refs.view(refs.find("b")->destination), "two three");
  EXPECT_EQ(refs.view(refs.find("b")->title), "T");
  EXPECT_TRUE(refs.find("b")->hasTitle);
  EXPECT_EQ(refs.view(refs.find("c")->title), "x");
}

TEST(ReferencesTest, FirstDefinitionWins) {
  ReferenceMap refs("");
  parseReferenceDefinitions("[a]: /first\n[A]: /second\n", refs);
  EXPECT_EQ(refs.view(refs.find("a")->destination), "/first");
}

TEST(ReferencesTest, StopsAtWhatIsNoDefinition) {
  struct {
    std::string_view text;
    std::size_t used;
  } cases[] = {
      {"[a]:\n", 0},                   // no destination
      {"[a]: /u x\n", 0},              // text after the destination
      {"[a]: /u \"t\" x\n", 0},        // text after the title
      {"[a]: /u\n\"open\n", 8},        // the broken title is a line of its own
      {"[a] /u\n", 0},
      {"x [a]: /u\n", 0},
  };
  for (const auto& c : cases) {
    ReferenceMap refs("");
    EXPECT_EQ(parseReferenceDefinitions(c.text, refs), c.used) << c.text;
  }
}

}  // namespace
}  // namespace markdown
