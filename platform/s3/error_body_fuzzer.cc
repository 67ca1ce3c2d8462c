// Any response body yields an error text with the https response layer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/s3/response_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto failure = s3::responseError(500, "", "", body);
  if (failure.error.message().rfind("https response error StatusCode: 500, ", 0) != 0) std::abort();
  return 0;
}
