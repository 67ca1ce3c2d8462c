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
  // Makes `written` into the key it stands for.
  using Fold = void (*)(std::string_view written, std::string& key);

  // Keys that are views of `outside` (which must outlive the table) are
  // kept where they stand instead of copied; so are keys added with the
  // text in `outside` that `fold` makes them from.
  explicit StringTable(std::string_view outside = {}, Fold fold = nullptr);

  // The number of `key`, or -1 when it was never added.
  std::int32_t find(std::string_view key) const;
  // The number of `key`, which is added when it is new (`added` then says
  // so). `key` must not be a view of this table's own keys, which move as
  // the table grows. `written`, when given, is a text of `outside` that
  // the fold makes into `key`: it is kept in place of the key.
  std::int32_t add(std::string_view key, bool* added = nullptr, std::string_view written = {});

  // The hash the table files `key` under; its low bits are as well mixed
  // as its high ones.
  static std::uint32_t hash(std::string_view key);

  std::size_t size() const { return keys_.size(); }
  // The text of `outside` kept for the key numbered `number` in place of
  // it (see add()), or an empty view when it was kept otherwise.
  std::string_view written(std::int32_t number) const {
    const Key& k = keys_[static_cast<std::size_t>(number)];
    if (!(k.offset & kWritten)) return {};
    return outside_.substr(k.offset & ~kFlags, k.length);
  }
  // Room for `count` keys without moving the table's records. Room that
  // stays unused costs address space only, and is given back to the
  // rendering's budget by settle().
  void reserve(std::size_t count);
  void settle();

 private:
  // Bits of Key::offset: the key stands in outside_; what stands there is
  // its written form, which fold_ makes into it.
  static constexpr std::uint32_t kOutside = 0x80000000u;
  static constexpr std::uint32_t kWritten = 0x40000000u;
  static constexpr std::uint32_t kFlags = kOutside | kWritten;
  struct Key {
    std::uint32_t hash;
    std::uint32_t offset;
    std::uint32_t length;
  };
  // The key `k` stands for: its bytes, or its written form folded (a view
  // that lasts until the next call).
  std::string_view keyOf(const Key& k) const {
    if (!(k.offset & kOutside)) return std::string_view(bytes_).substr(k.offset, k.length);
    std::string_view bytes = outside_.substr(k.offset & ~kFlags, k.length);
    if (!(k.offset & kWritten)) return bytes;
    fold_(bytes, folded_);
    return folded_;
  }
  // The slot that holds `key`, or the free one where it would go.
  std::size_t slotOf(std::string_view key, std::uint32_t hash) const;
  void grow();

  std::vector<std::int32_t> slots_;  // a key's number + 1; 0 when free
  std::vector<Key> keys_;
  std::string bytes_;
  std::string_view outside_;
  Fold fold_;
  mutable std::string folded_;
};

}  // namespace markdown
