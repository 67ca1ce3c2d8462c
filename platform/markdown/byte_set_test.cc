#include "platform/markdown/byte_set.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace markdown {
namespace {

template <typename Set>
class ByteScannerTest : public testing::Test {};

// Blocks of sixteen bytes and of thirty-two.
using Sets = testing::Types<AnyOf<'*', '\n'>, Wide<AnyOf<'*', '\n'>>>;
TYPED_TEST_SUITE(ByteScannerTest, Sets);

// Every search of every text up to three blocks long, with the byte sought
// at one place or two, from every place: the blocks that end a text are
// searched whole where they can be, over bytes before the search too.
TYPED_TEST(ByteScannerTest, FindsTheNextByteOfTheSetFromEveryPlace) {
  using Set = TypeParam;
  for (std::size_t size = 0; size <= 3 * Set::kBlock + 1; ++size) {
    for (std::size_t first = 0; first <= size; ++first) {
      for (std::size_t second = first; second <= size; ++second) {
        std::string text(size, 'a');
        if (first < size) text[first] = '*';
        if (second < size) text[second] = '\n';
        ByteScanner<Set> scanner(text.data(), text.data() + size);
        // One scanner for the whole walk, as its users keep it.
        for (std::size_t from = 0; from <= size; ++from) {
          std::size_t expected = text.find_first_of("*\n", from);
          if (expected == std::string::npos) expected = size;
          ASSERT_EQ(scanner.next(text.data() + from) - text.data(), static_cast<std::ptrdiff_t>(expected))
              << "size " << size << ", marks at " << first << " and " << second << ", from " << from;
        }
      }
    }
  }
}

}  // namespace
}  // namespace markdown
