// Where the HTML of a document is written: a std::string appended to a
// piece at a time, most pieces a tag of a few bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace markdown {

// Appends to `text` without the string's own append, whose checks and call
// cost more than copying a short tag: the string is kept longer than what
// was written, the bytes past size() being spare room, and is cut to what
// was written when this is destroyed. Until then, `text` is read through
// view() only.
class HtmlOut {
 public:
  explicit HtmlOut(std::string& text) : text_(text), size_(text.size()) {}
  ~HtmlOut() { text_.resize(size_); }
  HtmlOut(const HtmlOut&) = delete;
  HtmlOut& operator=(const HtmlOut&) = delete;

  void append(const char* bytes, std::size_t n) {
    if (text_.size() - size_ < n) makeRoom(n);
    std::memcpy(text_.data() + size_, bytes, n);
    size_ += n;
  }
  HtmlOut& operator+=(std::string_view piece) {
    append(piece.data(), piece.size());
    return *this;
  }
  HtmlOut& operator+=(char c) {
    if (text_.size() == size_) makeRoom(1);
    text_[size_++] = c;
    return *this;
  }

  // Room for `n` bytes at the end, written through the pointer returned
  // and kept by commit(), which takes the end of what was written. The
  // pointer lasts until the next call that writes.
  char* room(std::size_t n) {
    if (text_.size() - size_ < n) makeRoom(n);
    return text_.data() + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - text_.data()); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(text_.data(), size_); }
  void clear() { size_ = 0; }

 private:
  // Lengthens the string for `n` more bytes: within its capacity by a
  // slice at a time, so that pages of a large reserve stay untouched until
  // written; past it, doubling the capacity first.
  void makeRoom(std::size_t n);

  std::string& text_;
  std::size_t size_;
};

}  // namespace markdown
