#include "platform/markdown/string_hash.h"

#include <cstring>

namespace markdown {

namespace {

// Loads of a fixed size, which compile to one instruction each, where a
// copy of a varying length would be a call.
template <typename Word>
std::uint64_t load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

// Keys are short: eight bytes at a time, each step a multiply and a fold;
// the high half is the best mixed. The last word of a key is read as the
// key's last bytes, overlapping the one before (its length is in the seed);
// a key under eight bytes is read as two overlapping halves.
std::uint32_t hashString(std::string_view key) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const char* p = key.data();
  const std::size_t n = key.size();
  std::uint64_t h = n * kMultiplier;
  auto mix = [&h](std::uint64_t word) {
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) mix(load<std::uint64_t>(p + i));
    mix(load<std::uint64_t>(p + n - 8));
  } else if (n >= 4) {
    mix(load<std::uint32_t>(p) << 32 | load<std::uint32_t>(p + n - 4));
  } else if (n > 0) {
    mix(std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
        std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]));
  }
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace markdown
