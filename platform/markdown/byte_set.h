// The scan that every byte of the text goes through: the first byte of a
// small set, found sixteen bytes at a time where the processor allows.
#pragma once

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace markdown {

// Whether each byte is one of `Bytes`.
template <char... Bytes>
inline constexpr std::array<bool, 256> kByteSet = [] {
  std::array<bool, 256> t{};
  ((t[static_cast<unsigned char>(Bytes)] = true), ...);
  return t;
}();

// The first byte from `p` on that is one of `Bytes`, or `end`.
template <char... Bytes>
const char* findByteOf(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Bytes)))), ...);
    if (int bits = _mm_movemask_epi8(found); bits != 0) {
      return p + __builtin_ctz(static_cast<unsigned>(bits));
    }
  }
#endif
  while (p != end && !kByteSet<Bytes...>[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace markdown
