// Fuzzes the Markdown to HTML conversion: any input must render without a
// crash or a sanitizer finding, and rendering must be deterministic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/markdown/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string first = markdown::toHtml(input);
  if (markdown::toHtml(input) != first) std::abort();
  return 0;
}
