/*
 * Builds the cleaned path in one pass, appending ordinary elements to `out` and cutting the last
 * one off again at "..". join only glues its two parts together and leaves the rest to clean.
 */
#include "platform/paths/paths.h"

namespace paths {

std::string clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const std::size_t n = path.size();

  std::string out;
  out.reserve(n);
  std::size_t r = 0;
  // out[0..floor) can never be removed by "..": the root, or leading ".."
  // elements of a relative path.
  std::size_t floor = 0;
  if (rooted) {
    out.push_back('/');
    r = 1;
    floor = 1;
  }
  // The ".." test below may read path[r + 1] because the "." test before it has already ruled out
  // r + 1 == n.
  auto elementEnds = [&](std::size_t i) { return i == n || path[i] == '/'; };

  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && elementEnds(r + 1)) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && elementEnds(r + 2)) {
      r += 2;
      if (out.size() > floor) {
        // Drop the last element and the '/' before it.
        std::size_t w = out.size() - 1;
        while (w > floor && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out.append("..");
        // Protects the ".." just written: in "../.." the second one is appended instead of
        // removing the first.
        floor = out.size();
      }
    } else {
      // No separator goes in front of the first element, nor after the root's own '/'.
      if (out.size() > (rooted ? 1u : 0u)) out.push_back('/');
      while (r < n && path[r] != '/') out.push_back(path[r++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string join(std::string_view dir, std::string_view name) {
  // Without this case the added '/' would turn a relative name into an absolute path.
  if (dir.empty()) return clean(name);
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir).append("/").append(name);
  return clean(joined);
}

}  // namespace paths
