// The body checks read offsets from the file they check: whatever those
// say, every input is accepted or refused with one of the checks' messages,
// and nothing is read outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/downloader/export_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the format, so that one corpus reaches every check.
  constexpr std::string_view kFormats[] = {"pdf", "docx", "md", "epub"};
  std::string_view format = kFormats[data[0] % 4];
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  Status status = checkExportBody(body, "application/octet-stream", format);
  if (!status.ok()) {
    std::string_view message = status.error().message();
    if (!message.starts_with("not a ") && !message.starts_with("unexpected content type: ") &&
        !message.starts_with("the ")) {
      std::abort();
    }
  }
  return 0;
}
