// Distinct strings numbered in the order they were added, their bytes kept
// together in one arena: the tables of heading ids and of link reference
// labels, which may hold hundreds of thousands of short strings without an
// allocation for each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace markdown {

class StringTable {
 public:
  // Keys that are views of `outside` (which must outlive the table) are
  // kept where they stand instead of copied.
  explicit StringTable(std::string_view outside = {});

  // The number of `key`, or -1 when it was never added.
  std::int32_t find(std::string_view key) const;
  // The number of `key`, which is added when it is new (`added` then says
  // so). `key` must not be a view of this table's own keys, which move as
  // the table grows.
  std::int32_t add(std::string_view key, bool* added = nullptr);

  // The hash the table files `key` under; its low bits are as well mixed
  // as its high ones.
  static std::uint32_t hash(std::string_view key);

  std::string_view key(std::int32_t number) const { return bytesOf(keys_[static_cast<std::size_t>(number)]); }
  std::size_t size() const { return keys_.size(); }
  // Room for `count` keys without moving the table's records. Room that
  // stays unused costs address space only, and is given back to the
  // rendering's budget by settle().
  void reserve(std::size_t count);
  void settle();

 private:
  // Bit of Key::offset set when the key stands in outside_.
  static constexpr std::uint32_t kOutside = 0x80000000u;
  struct Key {
    std::uint32_t hash;
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::string_view bytesOf(const Key& k) const {
    if (k.offset & kOutside) return outside_.substr(k.offset & ~kOutside, k.length);
    return std::string_view(bytes_).substr(k.offset, k.length);
  }
  // The slot that holds `key`, or the free one where it would go.
  std::size_t slotOf(std::string_view key, std::uint32_t hash) const;
  void grow();

  std::vector<std::int32_t> slots_;  // a key's number + 1; 0 when free
  std::vector<Key> keys_;
  std::string bytes_;
  std::string_view outside_;
};

}  // namespace markdown
