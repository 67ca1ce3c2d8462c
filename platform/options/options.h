// The command-line option scanner: one boolean option, -v.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace options {

struct CommandLine {
  bool verbose = false;
};

struct ScanOutcome {
  CommandLine options;
  // Set when the program must end now: 0 after a help request, 2 after a
  // command-line error.
  std::optional<int> exitStatus;
  // What goes to standard error: the error line and/or the usage text.
  std::string diagnostics;
  // The arguments left over after scanning, in order: the first that is
  // not an option and everything after it. The program reads none of them.
  std::vector<std::string> leftover;
};

// Scans argv[1..argc-1]; argv[0] names the program in the usage text.
ScanOutcome scan(int argc, const char* const* argv);

}  // namespace options
