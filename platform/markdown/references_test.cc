#include "platform/markdown/references.h"

#include <gtest/gtest.h>

namespace markdown {
namespace {

// Read from the map's source, a definition is kept as its place there and
// read again when looked up; from elsewhere, as a record: both give the same.
TEST(ReferencesTest, ReadsDefinitionsAtTheStart) {
  std::string_view text =
      "[a]: /one\n"
      "[B]:\n  <two three> 'T'\n"
      "[c]: /four \"x\"\n"
      "[d]: /five\n\"no title\n"
      "[e]: /s\\*x \"t\\*\"\n"
      "[F  g]: /six ''\n"
      "Text after\n";
  for (std::string_view source : {text, std::string_view()}) {
    ReferenceMap refs(source);
    EXPECT_EQ(parseReferenceDefinitions(text, refs), text.find("\"no title"));
    std::string_view rest = text.substr(text.find("[e]"));
    EXPECT_EQ(parseReferenceDefinitions(rest, refs), rest.find("Text"));
    ASSERT_TRUE(refs.find("A"));
    EXPECT_EQ(refs.view(refs.find("A")->destination), "/one");
    EXPECT_FALSE(refs.find("a")->hasTitle);
    ASSERT_TRUE(refs.find("b"));
    EXPECT_EQ(refs.view(refs.find("b")->destination), "two three");
    EXPECT_EQ(refs.view(refs.find("b")->title), "T");
    EXPECT_TRUE(refs.find("b")->hasTitle);
    EXPECT_EQ(refs.view(refs.find("c")->title), "x");
    EXPECT_EQ(refs.view(refs.find("d")->destination), "/five");
    EXPECT_FALSE(refs.find("d")->hasTitle);
    EXPECT_EQ(refs.view(refs.find("E")->destination), "/s*x");
    EXPECT_EQ(refs.view(refs.find("e")->title), "t*");
    ASSERT_TRUE(refs.find("f g"));
    EXPECT_EQ(refs.view(refs.find("f g")->destination), "/six");
    EXPECT_TRUE(refs.find("f g")->hasTitle);
    EXPECT_EQ(refs.view(refs.find("f g")->title), "");
    EXPECT_FALSE(refs.find("g"));
  }
}

TEST(ReferencesTest, FirstDefinitionWins) {
  ReferenceMap refs("");
  parseReferenceDefinitions("[a]: /first\n[A]: /second\n", refs);
  EXPECT_EQ(refs.view(refs.find("a")->destination), "/first");
}

// Thousands of labels, as places in the source and as records (escapes,
// text from elsewhere), while the table grows from its smallest size: each
// is found with its first definition, and labels never defined are not.
TEST(ReferencesTest, ManyLabelsThroughTheTablesGrowth) {
  constexpr int kLabels = 5000;
  std::string source;
  for (int i = 0; i < kLabels; ++i) {
    source += "[L" + std::to_string(i) + "]: /" + (i % 3 == 0 ? "e\\*" : "p") + std::to_string(i) + "\n";
  }
  for (int i = 0; i < kLabels; i += 7) source += "[l" + std::to_string(i) + "]: /second\n";
  std::string elsewhere = "[Elsewhere  one]: /x 't'\n";
  ReferenceMap refs(source);
  EXPECT_EQ(parseReferenceDefinitions(source, refs), source.size());
  EXPECT_EQ(parseReferenceDefinitions(elsewhere, refs), elsewhere.size());
  for (int i = 0; i < kLabels; ++i) {
    auto ref = refs.find("l" + std::to_string(i));
    ASSERT_TRUE(ref) << i;
    EXPECT_EQ(refs.view(ref->destination), (i % 3 == 0 ? "/e*" : "/p") + std::to_string(i));
    EXPECT_FALSE(refs.find("l" + std::to_string(i) + "x"));
  }
  ASSERT_TRUE(refs.find("ELSEWHERE ONE"));
  EXPECT_EQ(refs.view(refs.find("elsewhere one")->title), "t");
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
