/*
 * Writes bytes as lower-case hex, reading them as unsigned char so that values from 0x80 give a
 * valid digit index.
 */
#include "platform/text/hex.h"

namespace text {

std::string lowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
  return out;
}

}  // namespace text
