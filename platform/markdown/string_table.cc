#include "platform/markdown/string_table.h"

#include <cstring>
#include <functional>

#include "platform/markdown/memory_budget.h"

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

// Keys are short: eight bytes at a time, each step a multiply and a fold;
// the high half is the best mixed. The last word of a key is read as the
// key's last bytes, overlapping the one before (its length is in the seed);
// a key under eight bytes is read as two overlapping halves.
std::uint32_t hashOf(std::string_view key) {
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

// Whether the `n` bytes at `a` and `b` are the same. Keys are short: up to
// sixteen bytes, two overlapping loads each, where memcmp would be a call.
bool sameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) {
    return ((load<std::uint64_t>(a) ^ load<std::uint64_t>(b)) |
            (load<std::uint64_t>(a + n - 8) ^ load<std::uint64_t>(b + n - 8))) == 0;
  }
  if (n >= 4) {
    return ((load<std::uint32_t>(a) ^ load<std::uint32_t>(b)) |
            (load<std::uint32_t>(a + n - 4) ^ load<std::uint32_t>(b + n - 4))) == 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

std::uint32_t StringTable::hash(std::string_view key) { return hashOf(key); }

void StringTable::reserve(std::size_t count) {
  reserveCounted(keys_, count);
  // The slots too, once: the table then never holds two sets of them.
  std::size_t size = slots_.size();
  while (4 * count >= 3 * size) size *= 2;
  if (size == slots_.size()) return;
  if (MemoryBudget* budget = currentBudget()) budget->take((size - slots_.capacity()) * sizeof(std::int32_t));
  std::vector<std::int32_t>(size, 0).swap(slots_);
  for (std::size_t number = 0; number < keys_.size(); ++number) {
    std::size_t i = keys_[number].hash & (size - 1);
    while (slots_[i] != 0) i = (i + 1) & (size - 1);
    slots_[i] = static_cast<std::int32_t>(number + 1);
  }
}

void StringTable::settle() {
  if (MemoryBudget* budget = currentBudget()) budget->give((keys_.capacity() - keys_.size()) * sizeof(Key));
}

StringTable::StringTable(std::string_view outside, Fold fold) : slots_(64, 0), outside_(outside), fold_(fold) {}

std::size_t StringTable::slotOf(std::string_view key, std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::int32_t slot = slots_[i];
    if (slot == 0) return i;
    const Key& k = keys_[static_cast<std::size_t>(slot - 1)];
    if (k.hash != hash) continue;
    if (k.offset & kWritten) {
      if (keyOf(k) == key) return i;
    } else if (k.length == key.size() && sameBytes(keyOf(k).data(), key.data(), key.size())) {
      return i;
    }
  }
}

std::int32_t StringTable::find(std::string_view key) const {
  return slots_[slotOf(key, hashOf(key))] - 1;
}

std::int32_t StringTable::add(std::string_view key, bool* added, std::string_view written) {
  std::uint32_t hash = hashOf(key);
  std::size_t slot = slotOf(key, hash);
  if (added != nullptr) *added = slots_[slot] == 0;
  if (slots_[slot] != 0) return slots_[slot] - 1;
  auto outside = [this](std::string_view s) {
    std::less_equal<const char*> notAfter;
    return !s.empty() && notAfter(outside_.data(), s.data()) &&
           notAfter(s.data() + s.size(), outside_.data() + outside_.size());
  };
  if (outside(key)) {
    budgeted(keys_).push_back(Key{hash, static_cast<std::uint32_t>(key.data() - outside_.data()) | kOutside,
                                  static_cast<std::uint32_t>(key.size())});
  } else if (fold_ != nullptr && outside(written)) {
    budgeted(keys_).push_back(Key{hash, static_cast<std::uint32_t>(written.data() - outside_.data()) | kFlags,
                                  static_cast<std::uint32_t>(written.size())});
  } else {
    budgeted(keys_).push_back(Key{hash, static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint32_t>(key.size())});
    reserveCounted(bytes_, key.size());
    bytes_ += key;
  }
  std::int32_t number = static_cast<std::int32_t>(keys_.size() - 1);
  slots_[slot] = number + 1;
  // Three quarters full at most: a long chain costs less than the memory.
  if (4 * keys_.size() >= 3 * slots_.size()) grow();
  return number;
}

void StringTable::grow() {
  const std::size_t before = slots_.capacity();
  {
    // Both tables are held while the keys move over.
    Held held(2 * slots_.size() * sizeof(std::int32_t));
    std::vector<std::int32_t> slots(2 * slots_.size(), 0);
    std::size_t mask = slots.size() - 1;
    for (std::size_t number = 0; number < keys_.size(); ++number) {
      std::size_t i = keys_[number].hash & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<std::int32_t>(number + 1);
    }
    slots_.swap(slots);
  }
  countCapacity(slots_, before);
}

}  // namespace markdown
