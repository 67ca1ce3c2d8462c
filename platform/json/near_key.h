// Guessing which key a member name that matches no key was meant to be.
#pragma once

#include <string_view>
#include <vector>

namespace json {

// The key of `keys` that `name` is closest to, when it is close: equal once
// case and "_" are ignored ("exportHost" for export_host), or, ignoring
// case, within two edits (a character inserted, removed or replaced, or two
// neighbours swapped) and fewer edits than the key is long, so that "x"
// suggests nothing for id. On a tie the earlier key wins; "" when no key is
// close.
std::string_view nearKey(std::string_view name, const std::vector<std::string_view>& keys);

}  // namespace json
