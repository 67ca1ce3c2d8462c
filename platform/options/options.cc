/*
 * Walks the arguments once from the left and stops at the first positional argument, at "--", at a
 * help request or at an error. Each option is stripped of its dashes, split at '=' and matched by
 * name. Nothing is printed and the process is not ended here: the caller gets the exit status and
 * the text in the ScanOutcome.
 */
#include "platform/options/options.h"

#include <string_view>

#include "platform/text/quote.h"

namespace options {
namespace {

constexpr int kHelpStatus = 0;
constexpr int kErrorStatus = 2;

std::string usage(std::string_view program) {
  std::string out = "Usage of ";
  out.append(program).append(":\n");
  out.append("  -v\tenable debug logging\n");
  return out;
}

// Returns the boolean that `value` spells, or nothing.
std::optional<bool> parseBool(std::string_view value) {
  // Only these spellings count; a mixed one such as "tRue" is an error.
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == f) return false;
  }
  return std::nullopt;
}

// Options set before the error stay in `outcome`, but leftover is still empty, since scan fills it
// only after its loop has ended normally.
ScanOutcome fail(ScanOutcome outcome, std::string message, std::string_view program) {
  outcome.exitStatus = kErrorStatus;
  outcome.diagnostics = std::move(message);
  outcome.diagnostics.append("\n").append(usage(program));
  return outcome;
}

}  // namespace

ScanOutcome scan(int argc, const char* const* argv) {
  const std::string_view program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  ScanOutcome outcome;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A positional argument, or a lone "-", ends scanning; it is left over.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      // Steps past "--" so that the last loop does not count it as left over.
      ++i;
      break;
    }

    // Reading arg[1] is fine because shorter arguments have already ended the loop. One or two
    // dashes are removed, so "---v" leaves "-v", which the next check refuses.
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail(std::move(outcome), "bad flag syntax: " + std::string(arg), program);
    }
    std::optional<std::string_view> value;
    // The first '=' splits, so "v=1=2" gives the value "1=2". The value must be taken before
    // `name` is cut short.
    if (const std::size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    // Tested before the value is looked at, so "-help=1" is a help request too.
    if (name == "h" || name == "help") {
      outcome.exitStatus = kHelpStatus;
      outcome.diagnostics = usage(program);
      return outcome;
    }
    if (name != "v") {
      return fail(std::move(outcome), "flag provided but not defined: -" + std::string(name), program);
    }
    if (!value) {
      outcome.options.verbose = true;
      continue;
    }
    const std::optional<bool> verbose = parseBool(*value);
    if (!verbose) {
      std::string message = "invalid boolean value ";
      text::appendQuoted(message, *value);
      message.append(" for -").append(name).append(": parse error");
      return fail(std::move(outcome), std::move(message), program);
    }
    outcome.options.verbose = *verbose;
  }
  // Carries on from where scanning stopped; `i` is already argc when every argument was an option.
  for (; i < argc; ++i) outcome.leftover.emplace_back(argv[i]);
  return outcome;
}

}  // namespace options
