// The environment variables that shape every HTTPS connection of the
// process: trusted authorities and proxies (and a time scale for tests).
#pragma once

#include <functional>
#include <string>

namespace http {

struct Environment {
  std::string caFile;      // SSL_CERT_FILE; empty: the system bundle
  std::string caDir;       // SSL_CERT_DIR (':'-separated); empty: the system directory
  std::string httpsProxy;  // HTTPS_PROXY, or https_proxy when that is empty
  std::string noProxy;     // NO_PROXY, or no_proxy when that is empty
  // CVSYNC_TEST_TIME_SCALE, a whole number from 1: the low-speed time and
  // the deadlines are divided by it. For tests only; anything else is 1.
  int testTimeScale = 1;
};

// Reads the variables through `lookup`, which returns a variable's value or
// null when it is not set.
Environment readEnvironment(const std::function<const char*(const char*)>& lookup);

// The process's own environment, read at the first call and kept unchanged
// for the rest of the process.
const Environment& processEnvironment();

}  // namespace http
