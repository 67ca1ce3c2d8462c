// Runs the option scanner on arbitrary argument lists (the input split at
// NUL bytes) and checks that every outcome is one of the three allowed forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/options/options.h"

namespace {

// Aborts rather than using assert, so the checks also hold in builds that define NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Must match the scanner's usage text byte for byte, with the program name that the fuzzer passes
// as argv[0].
const std::string kUsage = "Usage of prog:\n  -v\tenable debug logging\n";

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"prog"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  // The piece after the last NUL is added even when empty, so empty input still gives one empty
  // argument.
  args.push_back(current);
  std::vector<const char*> argv;
  // The pointers stay valid because `args` does not grow from here on.
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  // argc leaves out the closing null pointer, as it does for main.
  const options::ScanOutcome got = options::scan(static_cast<int>(args.size()), argv.data());
  if (!got.exitStatus) {
    check(got.diagnostics.empty());
  } else if (*got.exitStatus == 0) {
    check(got.diagnostics == kUsage);
  } else {
    check(*got.exitStatus == 2);
    check(endsWith(got.diagnostics, "\n" + kUsage));
    // rfind with position 0 only tests the start of the string.
    const bool known = got.diagnostics.rfind("bad flag syntax: -", 0) == 0 ||
                       got.diagnostics.rfind("flag provided but not defined: -", 0) == 0 ||
                       got.diagnostics.rfind("invalid boolean value \"", 0) == 0;
    check(known);
  }
  return 0;
}
