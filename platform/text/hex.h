// Bytes written as hexadecimal text.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Two lower-case hex digits for each byte of `bytes`, in order:
// "\x01\xab" gives "01ab".
std::string lowerHex(std::string_view bytes);

}  // namespace text
