// Decodes arbitrary bytes as configuration data. Besides not crashing, the
// decoder must accept exactly the data that the syntax check accepts, apart
// from wrong kinds of values, which fail after a successful syntax check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json/syntax.h"
#include "src/config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  Status syntax = json::checkSyntax(data);
  Result<Config> cfg = ParseConfig(data);
  if (!syntax.ok()) {
    if (cfg.ok() || cfg.error().message() != syntax.error().message()) std::abort();
  } else if (!cfg.ok()) {
    if (!cfg.error().message().starts_with("cannot decode ")) std::abort();
  } else {
    for (const Document& document : cfg->documents.list) {
      if (document.dirs.output != cfg->documents.dirs.output) std::abort();
    }
  }
  return 0;
}
