// cvsync: keeps the published copies of a CV's documents in step with their
// Google Docs sources.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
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

// The process holds the bucket's secret key from the moment the
// configuration is read: a crash must not write it into a core file, and no
// other process of the user may read it out of this one's memory.
void keepMemoryPrivate() {
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before anything else: the run's duration counts from here.
  const auto start = std::chrono::steady_clock::now();
  keepMemoryPrivate();
  options::ScanOutcome scanned = options::scan(argc, argv);
  writeAll(STDERR_FILENO, scanned.diagnostics);
  if (scanned.exitStatus) return *scanned.exitStatus;
  logging::install(STDERR_FILENO,
                   scanned.options.verbose ? logging::Level::Debug : logging::Level::Info);
  // Still ignored, but told: a path given here would otherwise be taken
  // for the configuration that the run then fails to find.
  for (const std::string& arg : scanned.leftover) {
    logging::warn("argument ignored",
                  {{"arg", arg}, {"hint", "cvsync reads config.json in the working directory"}});
  }
  return runSync(start);
}
