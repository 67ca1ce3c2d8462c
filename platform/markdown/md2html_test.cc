// Runs the md2html executable on files and on standard input.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/server_process.h"

namespace {

using testing_support::readFile;
using testing_support::runCommand;
using testing_support::TempDir;
using testing_support::writeFile;

const std::string kTool = CVSYNC_BINARY_DIR "/md2html";

TEST(Md2htmlTest, RendersAFileOrStandardInput) {
  TempDir dir;
  writeFile(dir.file("in.md"), "# Hi\n\n*x*\n");
  const std::string expected = "<h1 id=\"hi\">Hi</h1>\n\n<p><em>x</em></p>\n";

  ASSERT_EQ(runCommand(kTool + " " + dir.file("in.md") + " > " + dir.file("a.html")), 0);
  EXPECT_EQ(readFile(dir.file("a.html")), expected);
  ASSERT_EQ(runCommand(kTool + " < " + dir.file("in.md") + " > " + dir.file("b.html")), 0);
  EXPECT_EQ(readFile(dir.file("b.html")), expected);
}

TEST(Md2htmlTest, UnreadableInputFailsWithAMessage) {
  TempDir dir;
  std::string missing = dir.file("missing.md");
  EXPECT_EQ(runCommand(kTool + " " + missing + " > " + dir.file("out") + " 2> " + dir.file("err")), 1);
  EXPECT_EQ(readFile(dir.file("out")), "");
  std::string err = readFile(dir.file("err"));
  EXPECT_NE(err.find(missing), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;

  // A directory opens but cannot be read.
  EXPECT_EQ(runCommand(kTool + " " + dir.path() + " > /dev/null 2> " + dir.file("err")), 1);
  EXPECT_NE(readFile(dir.file("err")).find("cannot read"), std::string::npos);
}

}  // namespace
