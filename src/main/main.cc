// cvsync: keeps the published copies of a CV's documents in step with their
// Google Docs sources.
#include <unistd.h>

#include <chrono>
#include <string_view>

#include "platform/log/log.h"
#include "platform/options/options.h"
#include "src/main/sync_run.h"

namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n <= 0) return;  // nothing sensible to do about a failing stderr
    text.remove_prefix(std::size_t(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before anything else: the run's duration counts from here.
  const auto start = std::chrono::steady_clock::now();
  options::ScanOutcome scanned = options::scan(argc, argv);
  writeAll(STDERR_FILENO, scanned.diagnostics);
  if (scanned.exitStatus) return *scanned.exitStatus;
  logging::install(STDERR_FILENO,
                   scanned.options.verbose ? logging::Level::Debug : logging::Level::Info);
  return runSync(start);
}
