#include "platform/json/near_key.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/text/unicode.h"

namespace json {

namespace {

constexpr std::size_t kMaxEdits = 2;

std::string withoutUnderscores(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
  return s;
}

// Edits that turn `a` into `b`, counting a swap of neighbours as one (the
// optimal string alignment distance); kMaxEdits + 1 for anything farther.
std::size_t editDistance(const std::string& a, const std::string& b) {
  if (std::max(a.size(), b.size()) - std::min(a.size(), b.size()) > kMaxEdits) return kMaxEdits + 1;
  // Three rows of the table: two rows back (for swaps), the last, the next.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), next(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      next[j] = std::min({last[j] + 1, next[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        next[j] = std::min(next[j], before[j - 2] + 1);
      }
    }
    std::swap(before, last);
    std::swap(last, next);
  }
  return std::min(last[b.size()], kMaxEdits + 1);
}

}  // namespace

std::string_view nearKey(std::string_view name, const std::vector<std::string_view>& keys) {
  const std::string folded = unicode::toLowerUtf8(name);
  const std::string bare = withoutUnderscores(folded);
  std::string_view best;
  std::size_t bestEdits = kMaxEdits + 1;
  for (std::string_view key : keys) {
    const std::string foldedKey = unicode::toLowerUtf8(key);
    std::size_t edits = bare == withoutUnderscores(foldedKey) ? 0 : editDistance(folded, foldedKey);
    if (edits < bestEdits && edits < key.size()) {
      best = key;
      bestEdits = edits;
    }
  }
  return best;
}

}  // namespace json
