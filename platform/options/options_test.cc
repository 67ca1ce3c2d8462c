/*
 * Runs the scanner on whole argument lists and compares the complete outcome. One table holds the
 * lists that let the program go on, where no exit status and no diagnostics may be set; the other
 * holds those that end it, with the exact text expected. Each list goes through scanArgs, which
 * builds an argv like the one main receives.
 */
#include "platform/options/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace options {
namespace {

const std::string kUsage = "Usage of ./cvsync:\n  -v\tenable debug logging\n";

// The argv pointers refer to the parameters and die with this call. The outcome can still be
// returned, since it holds its own strings.
ScanOutcome scanArgs(std::vector<std::string> args, std::string program = "./cvsync") {
  std::vector<const char*> argv = {program.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // The closing null pointer is in the array but not in the count.
  return scan(static_cast<int>(argv.size() - 1), argv.data());
}

// Puts each argument in brackets for the failure messages, so that empty arguments and those with
// spaces can be told apart.
std::string join(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out.append(" [").append(a).append("]");
  return out;
}

TEST(Scan, ArgumentsThatRunNormally) {
  struct Case {
    std::vector<std::string> args;
    bool verbose;
    // Defaults to empty, so a case names its leftover arguments only when it expects some.
    std::vector<std::string> leftover = {};
  };
  // The accepted spellings of both values come first, then repeated options, then the ways in
  // which scanning can end early.
  const std::vector<Case> cases = {
      {{}, false},
      {{"-v"}, true},
      {{"--v"}, true},
      {{"-v=true"}, true},
      {{"-v=1"}, true},
      {{"-v=t"}, true},
      {{"-v=T"}, true},
      {{"-v=TRUE"}, true},
      {{"--v=True"}, true},
      {{"-v=false"}, false},
      {{"-v=0"}, false},
      {{"-v=f"}, false},
      {{"-v=F"}, false},
      {{"-v=FALSE"}, false},
      {{"-v=False"}, false},
      {{"-v", "-v=false"}, false},  // the last occurrence wins
      {{"-v=false", "-v"}, true},
      {{"-v", "false"}, true, {"false"}},  // a value is never taken from the next argument
      {{"extra", "-v"}, false, {"extra", "-v"}},  // scanning ends at the first positional argument
      {{"--", "-v"}, false, {"-v"}},              // "--" itself is consumed
      {{"-", "-v"}, false, {"-", "-v"}},
      {{"-v", "--", "-x"}, true, {"-x"}},
      {{"-v", "extra", "-x"}, true, {"extra", "-x"}},
      {{"-v", "--"}, true},
  };
  for (const Case& c : cases) {
    const ScanOutcome got = scanArgs(c.args);
    EXPECT_EQ(got.options.verbose, c.verbose) << join(c.args);
    EXPECT_FALSE(got.exitStatus.has_value()) << join(c.args);
    EXPECT_EQ(got.diagnostics, "") << join(c.args);
    EXPECT_EQ(got.leftover, c.leftover) << join(c.args);
  }
}

TEST(Scan, HelpAndErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string diagnostics;
  };
  // Pairs such as "-help -x" and "-x -h" fix the order: whichever comes first decides, and the
  // rest is not looked at. An undefined option is reported by its bare name behind one dash, so
  // "--verbose" shows up as "-verbose", whereas a syntax error quotes the argument unchanged.
  const std::vector<Case> cases = {
      {{"-h"}, 0, kUsage},
      {{"-help"}, 0, kUsage},
      {{"--help"}, 0, kUsage},
      {{"-help=1"}, 0, kUsage},
      {{"--h=x"}, 0, kUsage},
      {{"-v", "-h"}, 0, kUsage},
      {{"-help", "-x"}, 0, kUsage},
      {{"-v=yes"}, 2, "invalid boolean value \"yes\" for -v: parse error\n" + kUsage},
      {{"-v="}, 2, "invalid boolean value \"\" for -v: parse error\n" + kUsage},
      {{"-v=tRue"}, 2, "invalid boolean value \"tRue\" for -v: parse error\n" + kUsage},
      {{"-v=1=2"}, 2, "invalid boolean value \"1=2\" for -v: parse error\n" + kUsage},
      {{"-v=a \"b\"\n"}, 2, "invalid boolean value \"a \\\"b\\\"\\n\" for -v: parse error\n" + kUsage},
      {{"-x"}, 2, "flag provided but not defined: -x\n" + kUsage},
      {{"-V"}, 2, "flag provided but not defined: -V\n" + kUsage},
      {{"-H"}, 2, "flag provided but not defined: -H\n" + kUsage},
      {{"--verbose"}, 2, "flag provided but not defined: -verbose\n" + kUsage},
      {{"-x=1"}, 2, "flag provided but not defined: -x\n" + kUsage},
      {{"-hx"}, 2, "flag provided but not defined: -hx\n" + kUsage},
      {{"-x", "-h"}, 2, "flag provided but not defined: -x\n" + kUsage},
      {{"-v", "-x"}, 2, "flag provided but not defined: -x\n" + kUsage},
      {{"---v"}, 2, "bad flag syntax: ---v\n" + kUsage},
      {{"-=1"}, 2, "bad flag syntax: -=1\n" + kUsage},
      {{"--=1"}, 2, "bad flag syntax: --=1\n" + kUsage},
      {{"-v", "---"}, 2, "bad flag syntax: ---\n" + kUsage},
  };
  for (const Case& c : cases) {
    const ScanOutcome got = scanArgs(c.args);
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(got.exitStatus.has_value()) << join(c.args);
    EXPECT_EQ(*got.exitStatus, c.status) << join(c.args);
    EXPECT_EQ(got.diagnostics, c.diagnostics) << join(c.args);
  }
}

// The program name is copied as it is: a path keeps its directories and its space, without quotes.
TEST(Scan, UsageNamesTheProgramAsInvoked) {
  EXPECT_EQ(scanArgs({"-h"}, "/opt/my tools/cvsync").diagnostics,
            "Usage of /opt/my tools/cvsync:\n  -v\tenable debug logging\n");
  EXPECT_EQ(scanArgs({"-x"}, "cvsync").diagnostics,
            "flag provided but not defined: -x\nUsage of cvsync:\n  -v\tenable debug logging\n");
}

}  // namespace
}  // namespace options
