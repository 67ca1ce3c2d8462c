/*
 * Checks both functions on tables of literal paths; since they work on text alone, no files or
 * directories are needed.
 */
#include "platform/paths/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paths {
namespace {

TEST(Clean, Table) {
  // In "a/b/../../../c" the first two ".." remove "b" and "a", and the third has nothing left to
  // remove and stays, which gives "../c". Names that merely contain dots, such as "..." and "..a",
  // are ordinary elements, and so is one with a backslash.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
      {"/../..", "/"},
      {"/../a", "/a"},
      {"..", ".."},
      {"../..", "../.."},
      {"../../a/..", "../.."},
      {"a/..", "."},
      {"a/../..", ".."},
      {"a/b/../../../c", "../c"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"abc//def", "abc/def"},
      {"./abc", "abc"},
      {"abc/./def/.", "abc/def"},
      {"abc/def/..", "abc"},
      {"/abc/def/../../..", "/"},
      {"...", "..."},
      {"a/.../b", "a/.../b"},
      {"..a/.b", "..a/.b"},
      {"a\\b", "a\\b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(clean(in), want) << in;
}

TEST(Join, DirectoryAndFileName) {
  struct Case {
    std::string dir, name, want;
  };
  // "out" with "a/../../b.pdf" is cleaned as one path, so the second ".." removes "out" itself.
  const std::vector<Case> cases = {
      {"out", "en-new.pdf", "out/en-new.pdf"},
      {"", "en-new.pdf", "en-new.pdf"},
      {"out/", "en-new.pdf", "out/en-new.pdf"},
      {"./out", "en-new.pdf", "out/en-new.pdf"},
      {"out//", "en-new.pdf", "out/en-new.pdf"},
      {"out/x/..", "en-new.pdf", "out/en-new.pdf"},
      {"/", "en-new.pdf", "/en-new.pdf"},
      {"/..", "en-new.pdf", "/en-new.pdf"},
      {"..", "en-new.pdf", "../en-new.pdf"},
      {"../..", "en-new.pdf", "../../en-new.pdf"},
      {"out", "-new.pdf", "out/-new.pdf"},
      {"out", "en-new.", "out/en-new."},
      {"out", "a/../../b.pdf", "b.pdf"},  // elements of the name take part too
      {"", "../x.md", "../x.md"},
      {"", "", "."},
      {"out", "", "out"},
  };
  for (const Case& c : cases) EXPECT_EQ(join(c.dir, c.name), c.want) << c.dir << " + " << c.name;
}

}  // namespace
}  // namespace paths
