// Textual path joining and cleaning; no file system access.
#pragma once

#include <string>
#include <string_view>

namespace paths {

// Lexically cleans `path`: runs of '/' become one, "." elements go, ".."
// removes the element before it (a ".." right after the root is dropped,
// leading ".." of a relative path stay), no trailing '/' except for "/",
// and the empty result is ".".
std::string clean(std::string_view path);

// `name` alone when `dir` is empty, else dir + "/" + name; cleaned.
std::string join(std::string_view dir, std::string_view name);

}  // namespace paths
