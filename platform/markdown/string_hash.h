// The hash of the renderer's tables of short strings (heading ids, link
// reference labels).
#pragma once

#include <cstdint>
#include <string_view>

namespace markdown {

// The hash of `key`; its low bits are as well mixed as its high ones.
std::uint32_t hashString(std::string_view key);

}  // namespace markdown
