// The working memory of one rendering, counted and bounded: the records that
// grow with the input (tree nodes, inline pieces, reference definitions,
// heading ids, copies of text) report what they take, and a rendering that
// would take more than its budget stops before it allocates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace markdown {

// Thrown, and caught within the renderer, when a rendering would pass its
// budget. Where it was: the line the block parser had reached and, when
// the inline content of a block was being read, that content.
struct BudgetExceeded {
  const char* line = nullptr;
  std::string_view inlineContent;
};

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t limit) : limit_(limit) {}

  // Counts `bytes` more held; throws BudgetExceeded, counting nothing, when
  // that would pass the limit.
  void take(std::size_t bytes) {
    if (bytes > limit_ - held_) throw BudgetExceeded{};
    held_ += bytes;
  }
  void give(std::size_t bytes) { held_ -= std::min(bytes, held_); }

  std::size_t limit() const { return limit_; }
  std::size_t held() const { return held_; }

 private:
  std::size_t limit_;
  std::size_t held_ = 0;
};

// The budget of the rendering in progress on this thread; none (nullptr)
// unless a BudgetScope is open. constinit: without it the compiler reaches
// the variable through a wrapper function that the sanitizer build reads as
// a null pointer.
namespace detail {
extern thread_local constinit MemoryBudget* currentBudget;
}  // namespace detail
inline MemoryBudget* currentBudget() { return detail::currentBudget; }

// Makes `budget` the current one for its lifetime.
class BudgetScope {
 public:
  explicit BudgetScope(MemoryBudget& budget);
  ~BudgetScope();
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;

 private:
  MemoryBudget* outer_;
};

// Counts `bytes` as held for its lifetime: a copy made for a while.
class Held {
 public:
  explicit Held(std::size_t bytes) : bytes_(bytes) {
    if (MemoryBudget* budget = currentBudget()) budget->take(bytes_);
  }
  ~Held() {
    if (MemoryBudget* budget = currentBudget()) budget->give(bytes_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  std::size_t bytes_;
};

// Counts the growth of a container's capacity from `before` elements to
// what it has now, or its shrinking.
template <typename Container>
void countCapacity(const Container& c, std::size_t before) {
  MemoryBudget* budget = currentBudget();
  if (budget == nullptr) return;
  constexpr std::size_t kSize = sizeof(typename Container::value_type);
  if (c.capacity() > before) {
    budget->take((c.capacity() - before) * kSize);
  } else {
    budget->give((before - c.capacity()) * kSize);
  }
}

// Room in `c` for `extra` more elements, grown as a vector grows (at
// least doubling) and counted before it is allocated.
template <typename Container>
void reserveCounted(Container& c, std::size_t extra) {
  if (c.capacity() - c.size() >= extra) return;
  std::size_t target = std::max(c.size() + extra, 2 * c.capacity());
  if (MemoryBudget* budget = currentBudget()) {
    budget->take((target - c.capacity()) * sizeof(typename Container::value_type));
  }
  c.reserve(target);
}

// `c`, with room for one more element: budgeted(v).push_back(x).
template <typename Container>
Container& budgeted(Container& c) {
  if (c.size() == c.capacity()) reserveCounted(c, 1);
  return c;
}

// Frees what `c` holds, giving it back to the budget.
template <typename Container>
void releaseCounted(Container& c) {
  std::size_t before = c.capacity();
  Container().swap(c);
  countCapacity(c, before);
}

}  // namespace markdown
