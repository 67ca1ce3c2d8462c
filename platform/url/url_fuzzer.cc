// Any input either parses or fails with a `parse "..."` error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto u = url::parse(input);
  if (!u.ok()) {
    if (u.error().message().rfind("parse \"", 0) != 0) std::abort();
    return 0;
  }
  // A parsed URL holds no more bytes than its text did.
  if (u->path.size() > size || u->host.size() > size) std::abort();
  url::hostname(*u);
  return 0;
}
