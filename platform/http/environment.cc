/*
 * Turns environment variables into a settings value through a lookup function, so one parser
 * serves both the real environment and a substitute. The process-wide copy is built with it on
 * first use.
 */
#include "platform/http/environment.h"

#include <cstdlib>

namespace http {
namespace {

std::string firstSet(const std::function<const char*(const char*)>& lookup, const char* name,
                     const char* fallback) {
  const char* value = lookup(name);
  if (value == nullptr || *value == '\0') value = lookup(fallback);
  // A null pointer must not reach the std::string constructor.
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

Environment readEnvironment(const std::function<const char*(const char*)>& lookup) {
  Environment env;
  const char* caFile = lookup("SSL_CERT_FILE");
  const char* caDir = lookup("SSL_CERT_DIR");
  if (caFile != nullptr) env.caFile = caFile;
  if (caDir != nullptr) env.caDir = caDir;
  env.httpsProxy = firstSet(lookup, "HTTPS_PROXY", "https_proxy");
  env.noProxy = firstSet(lookup, "NO_PROXY", "no_proxy");
  if (const char* scale = lookup("CVSYNC_TEST_TIME_SCALE"); scale != nullptr) {
    char* end = nullptr;
    long value = std::strtol(scale, &end, 10);
    // `end` must reach the terminator, so "3x" is rejected. On overflow strtol returns LONG_MAX or
    // LONG_MIN, which the range check drops, and what passes fits an int.
    if (*scale != '\0' && *end == '\0' && value >= 1 && value <= 1000000) env.testTimeScale = int(value);
  }
  return env;
}

const Environment& processEnvironment() {
  static const Environment env = readEnvironment([](const char* name) { return std::getenv(name); });
  return env;
}

}  // namespace http
