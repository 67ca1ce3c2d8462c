#include "platform/markdown/string_table.h"

#include <cstring>
#include <functional>

namespace markdown {

namespace {

// Keys are short: eight bytes at a time, each step a multiply and a fold;
// the high half is the best mixed.
std::uint32_t hashOf(std::string_view key) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = key.size() * kMultiplier;
  for (std::size_t i = 0; i < key.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, key.data() + i, key.size() - i < 8 ? key.size() - i : 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

StringTable::StringTable(std::string_view outside) : slots_(64, 0), outside_(outside) {}

std::size_t StringTable::slotOf(std::string_view key, std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::int32_t slot = slots_[i];
    if (slot == 0) return i;
    const Key& k = keys_[static_cast<std::size_t>(slot - 1)];
    if (k.hash == hash && k.length == key.size() && bytesOf(k) == key) {
      return i;
    }
  }
}

std::int32_t StringTable::find(std::string_view key) const {
  return slots_[slotOf(key, hashOf(key))] - 1;
}

std::int32_t StringTable::add(std::string_view key, bool* added) {
  std::uint32_t hash = hashOf(key);
  std::size_t slot = slotOf(key, hash);
  if (added != nullptr) *added = slots_[slot] == 0;
  if (slots_[slot] != 0) return slots_[slot] - 1;
  std::less_equal<const char*> notAfter;
  if (!key.empty() && notAfter(outside_.data(), key.data()) &&
      notAfter(key.data() + key.size(), outside_.data() + outside_.size())) {
    keys_.push_back(Key{hash, static_cast<std::uint32_t>(key.data() - outside_.data()) | kOutside,
                        static_cast<std::uint32_t>(key.size())});
  } else {
    keys_.push_back(Key{hash, static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint32_t>(key.size())});
    bytes_ += key;
  }
  std::int32_t number = static_cast<std::int32_t>(keys_.size() - 1);
  slots_[slot] = number + 1;
  if (2 * keys_.size() >= slots_.size()) grow();
  return number;
}

void StringTable::grow() {
  std::vector<std::int32_t> slots(2 * slots_.size(), 0);
  std::size_t mask = slots.size() - 1;
  for (std::size_t number = 0; number < keys_.size(); ++number) {
    std::size_t i = keys_[number].hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = static_cast<std::int32_t>(number + 1);
  }
  slots_.swap(slots);
}

}  // namespace markdown
