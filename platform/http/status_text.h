// Standard reason phrases of HTTP status codes.
#pragma once

#include <string_view>

namespace http {

// The standard reason phrase for `code` ("Not Found" for 404), or the empty
// text for a code without one.
std::string_view statusText(long code);

}  // namespace http
