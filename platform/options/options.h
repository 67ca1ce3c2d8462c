// The command-line option scanner: one boolean option, -v.
#pragma once

#include <optional>
#include <string>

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
};

// Scans argv[1..argc-1]; argv[0] names the program in the usage text.
// Arguments left over after scanning are ignored.
ScanOutcome scan(int argc, const char* const* argv);

}  // namespace options
