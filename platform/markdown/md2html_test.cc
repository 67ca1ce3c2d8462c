// Runs the md2html executable on files and on standard input.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/server_process.h"

namespace {

using testing_support::readFile;
using testing_support::runCommand;
using testing_support::TempDir;
using testing_support::writeFile;

// The path has to be absolute: md2html() changes into the test's directory before running it,
// where a relative path would no longer lead to the tool.
const std::string kTool = CVSYNC_BINARY_DIR "/md2html";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// md2html with `args` (shell words) in `dir`, standard input from `input`.
Outcome md2html(const TempDir& dir, const std::string& args, const std::string& input = "") {
  // Written even when `args` names a file, so that the tool never reads the standard input of the
  // test run itself.
  writeFile(dir.file("stdin"), input);
  // `args` reaches the shell unquoted, so a name with a special character needs its own quotes, as
  // 'a&b.md' has below.
  int status = runCommand("cd " + dir.path() + " && " + kTool + " " + args + " < stdin > stdout 2> stderr");
  return {status, readFile(dir.file("stdout")), readFile(dir.file("stderr"))};
}

// The title as it stands in the page, still escaped. For "<title>Hi</title>" begin is 0 and end is
// 9, so 2 characters are taken from 7, the length of "<title>". Without a title the whole page
// comes back behind a marker, so that a failed comparison shows it.
std::string titleOf(const std::string& page) {
  std::size_t begin = page.find("<title>");
  std::size_t end = page.find("</title>");
  if (begin == std::string::npos || end == std::string::npos) return "(no title) " + page;
  return page.substr(begin + 7, end - begin - 7);
}

TEST(Md2htmlTest, RendersAFileOrStandardInput) {
  TempDir dir;
  writeFile(dir.file("in.md"), "# Hi\n\n*x*\n");
  writeFile(dir.file("-s"), "*odd name*\n");
  const std::string expected = "<h1 id=\"hi\">Hi</h1>\n\n<p><em>x</em></p>\n";

  // The file and standard input hold the same text, so one expected fragment serves all four
  // forms.
  for (const char* args : {"in.md", "", "-", "-- in.md"}) {
    Outcome run = md2html(dir, args, "# Hi\n\n*x*\n");
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.out, expected) << args;
    EXPECT_EQ(run.err, "") << args;
  }
  // After "--" a word that looks like an option names a file.
  EXPECT_EQ(md2html(dir, "-- -s").out, "<p><em>odd name</em></p>\n");
}

TEST(Md2htmlTest, UnreadableInputFailsWithAMessage) {
  TempDir dir;
  std::string missing = dir.file("missing.md");
  // Run without md2html(), on a full path, which the message must repeat as it was given.
  EXPECT_EQ(runCommand(kTool + " " + missing + " > " + dir.file("out") + " 2> " + dir.file("err")), 1);
  EXPECT_EQ(readFile(dir.file("out")), "");
  std::string err = readFile(dir.file("err"));
  EXPECT_NE(err.find(missing), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;

  // A directory opens but cannot be read.
  EXPECT_EQ(runCommand(kTool + " " + dir.path() + " > /dev/null 2> " + dir.file("err")), 1);
  EXPECT_NE(readFile(dir.file("err")).find("cannot read"), std::string::npos);
}

TEST(Md2htmlTest, HelpGoesToStandardOutputAndUsageErrorsToStandardError) {
  TempDir dir;
  Outcome help = md2html(dir, "-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: md2html ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--standalone"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  // Help wins over the other arguments: in.md does not exist here, and the tool returns before it
  // would open it.
  EXPECT_EQ(md2html(dir, "--help in.md -s").out, help.out);

  struct Case {
    const char* args;
    const char* message;
  };
  // Short options cannot be joined, so "-sh" is unknown as a whole. The first "-" counts as a file
  // although it means standard input, so a second one is refused.
  for (const Case& c : {Case{"-x", "unknown option -x"},
                        Case{"--standalone=yes", "unknown option --standalone=yes"},
                        Case{"-sh", "unknown option -sh"},
                        Case{"a.md b.md", "more than one file: a.md, b.md"},
                        Case{"- -", "more than one file: -, -"}}) {
    Outcome run = md2html(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    // A usage error prints its message and then the same usage text that -h writes to standard
    // output.
    EXPECT_EQ(run.err, "md2html: " + std::string(c.message) + "\n" + help.out) << c.args;
  }

  // Help that cannot be written is a failure, not a silent success.
  EXPECT_EQ(runCommand(kTool + " --help > /dev/full 2> " + dir.file("err")), 1);
  EXPECT_NE(readFile(dir.file("err")).find("cannot write the output"), std::string::npos);
}

TEST(Md2htmlTest, StandalonePageHoldsTheFragmentUnchanged) {
  TempDir dir;
  // The 100000 bytes before the heading pass the 64 KiB search limit, so the head goes out with
  // the fallback title and the rest is streamed. The empty document takes the other path, where
  // only finish() writes the head.
  const std::string longDocument = std::string(100000, 'x') + "\n\n# Late\n\n" +
                                   std::string(100000, 'y') + "\n";
  for (const std::string& markdown :
       {std::string("# Jane Doe\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```\ncode\n```\n"),
        std::string(""), std::string("no heading\r\n"), longDocument}) {
    writeFile(dir.file("in.md"), markdown);
    const std::string fragment = md2html(dir, "in.md").out;
    for (const char* args : {"--standalone in.md", "-s"}) {
      Outcome page = md2html(dir, args, markdown);
      EXPECT_EQ(page.status, 0);
      EXPECT_EQ(page.err, "");
      // The 7 takes in "<body>\n" itself. If it is missing, npos + 7 wraps round to 6, and the
      // doctype check below fails on the short head.
      const std::string head = page.out.substr(0, page.out.find("<body>\n") + 7);
      EXPECT_EQ(head.rfind("<!DOCTYPE html>\n", 0), 0u) << head;
      EXPECT_NE(head.find("<meta charset=\"utf-8\">"), std::string::npos) << head;
      EXPECT_NE(head.find("<title>"), std::string::npos) << head;
      // Compared whole, not printed: the long document would fill the log.
      EXPECT_TRUE(page.out == head + fragment + "</body>\n</html>\n")
          << args << " on " << markdown.substr(0, 40) << ":\n" << page.out.substr(0, 2000);
    }
  }
}

TEST(Md2htmlTest, TitleIsTheFirstHeadingsText) {
  TempDir dir;
  struct Case {
    std::string markdown;
    std::string title;
  };
  // The expected titles are in escaped form, so the fallback for a&b.md reads a&amp;b.md. An empty
  // first heading gives the fallback too, and the search does not go on to the second. With 60000
  // bytes before it a heading still closes within the 65536 searched, with 70000 it does not.
  const Case cases[] = {
      {"# Jane *Doe* & \"Co\"\n", "Jane Doe &amp; &ldquo;Co&rdquo;"},
      {"Intro\n\nCurriculum Vitae\n================\n\n# Later\n", "Curriculum Vitae"},
      {"Two\\\nlines\n===\n", "Two lines"},
      {"> ## Quoted [link](http://x) `a<b`\n", "Quoted link a&lt;b"},
      {"```\n# not a heading\n```\n\n### Real\n", "Real"},
      {"<!-- <h1>Hidden</h1> -->\n\n<h2 title=\"a>b\">Raw <b>HTML</b></h2>\n", "Raw HTML"},
      {".# Special\n", "Special"},
      // Without a heading, or with an empty one, the file's name.
      {"No heading at all.\n", "a&amp;b.md"},
      {"# \n\n## Second\n", "a&amp;b.md"},
      // A heading past the first 64 KiB of HTML is not waited for.
      {std::string(60000, 'x') + "\n\n# Early enough\n", "Early enough"},
      {std::string(70000, 'x') + "\n\n# Late\n", "a&amp;b.md"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file("a&b.md"), c.markdown);
    EXPECT_EQ(titleOf(md2html(dir, "-s 'a&b.md'").out), c.title) << c.markdown.substr(0, 60);
  }
  // Standard input has no file name to fall back on.
  EXPECT_EQ(titleOf(md2html(dir, "-s", "text\n").out), "Untitled");
  EXPECT_EQ(titleOf(md2html(dir, "-s", "# From stdin\n").out), "From stdin");
}

}  // namespace
