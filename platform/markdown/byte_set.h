// The scan that every byte of the text goes through: the next byte of a
// small set, found sixteen bytes at a time where the processor allows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// A set of bytes for ByteScanner: any of `Bytes`.
template <char... Bytes>
struct AnyOf {
  // The bytes mask() looks at, and those past them that it reads.
  static constexpr std::size_t kBlock = 16;
  static constexpr std::size_t kLookahead = 0;
  // Whether mask() takes every byte that contains() takes.
  static constexpr bool kExact = true;
  static constexpr bool contains(char c) { return kByteSet<Bytes...>[static_cast<unsigned char>(c)]; }
#if defined(__SSE2__)
  // Bit i set when p[i] is in the set, for the sixteen bytes at `p`.
  static std::uint32_t mask(const char* p) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i found = _mm_setzero_si128();
    for (const Pair& pair : kPairs) {
      __m128i folded = pair.bit == 0 ? bytes : _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(pair.bit)));
      found = _mm_or_si128(found, _mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(pair.value))));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
  }

 private:
  // Two bytes of the set that differ in one bit are found by one
  // comparison, of each byte with that bit set: (b | bit) == value holds
  // for those two bytes alone. A byte left without a partner has bit 0.
  struct Pair {
    unsigned char bit = 0;
    unsigned char value = 0;
  };
  static constexpr std::size_t kBytes = sizeof...(Bytes);
  static constexpr auto kPaired = [] {
    std::array<unsigned char, kBytes> bytes{static_cast<unsigned char>(Bytes)...};
    std::array<Pair, kBytes> pairs{};
    std::array<bool, kBytes> taken{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < kBytes; ++i) {
      if (taken[i]) continue;
      Pair pair{0, bytes[i]};
      for (std::size_t j = i + 1; j < kBytes; ++j) {
        unsigned difference = bytes[i] ^ bytes[j];
        if (!taken[j] && difference != 0 && (difference & (difference - 1)) == 0) {
          taken[j] = true;
          pair = Pair{static_cast<unsigned char>(difference), static_cast<unsigned char>(bytes[i] | bytes[j])};
          break;
        }
      }
      pairs[count++] = pair;
    }
    return std::pair{pairs, count};
  }();
  static constexpr auto kPairs = [] {
    std::array<Pair, kPaired.second> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = kPaired.first[i];
    return pairs;
  }();
#endif
};

// `Set` (an AnyOf, or a set of its form with blocks of sixteen bytes)
// looked at thirty-two bytes at a time: for bytes that stand far apart,
// such as line ends, half the blocks and half the missed branches where a
// search runs to a block's end.
template <typename Set>
struct Wide : Set {
  static constexpr std::size_t kBlock = 32;
#if defined(__SSE2__)
  static std::uint32_t mask(const char* p) { return Set::mask(p) | (Set::mask(p + 16) << 16); }
#endif
};

// Finds the bytes of a set (AnyOf, or a set of the same form whose mask()
// may leave out bytes that need no look, its contains() taking them all, and
// kExact false) in
// a text from left to right. The bits of the block of Set::kBlock bytes
// (16 or 32) last looked at are kept, so that finding the next one close by
// costs no new comparison.
template <typename Set>
class ByteScanner {
 public:
  ByteScanner(const char* begin, const char* end)
      : begin_(begin), size_(static_cast<std::size_t>(end - begin)) {}

  // The first byte of the set from `p` on, or the end.
  const char* next(const char* p) {
    std::size_t at = static_cast<std::size_t>(p - begin_);
    // Where such bytes stand close together, the next is often the first.
    if (Set::kExact && at < size_ && Set::contains(begin_[at])) return p;
#if defined(__SSE2__)
    for (;;) {
      if (at - block_ >= kBlock) {
        std::size_t start = at;
        if (size_ - at < kBlock + Set::kLookahead) {
          // A set with a cheap mask takes the text's last whole block, over
          // bytes before `at` too: a byte at a time costs a missed branch
          // where the search stops.
          if (!Set::kExact || size_ < kBlock || at - (size_ - kBlock) >= kBlock) break;
          start = size_ - kBlock;
        }
        block_ = start;
        bits_ = Set::mask(begin_ + start);
      }
      std::uint32_t ahead = bits_ & (~0u << (at - block_));
      if (ahead != 0) return begin_ + block_ + __builtin_ctz(ahead);
      at = block_ + kBlock;
    }
#endif
    while (at != size_ && !Set::contains(begin_[at])) ++at;
    return begin_ + at;
  }

 private:
  static constexpr std::size_t kBlock = Set::kBlock;

  const char* begin_;
  std::size_t size_;
  // The block whose bits are kept, by its offset; at first one so far
  // past every offset that `at - block_` wraps to kBlock or more, as it does
  // for any offset before a block.
  std::size_t block_ = static_cast<std::size_t>(-1) - kBlock;
  std::uint32_t bits_ = 0;
};

}  // namespace markdown
