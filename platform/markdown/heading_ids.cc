#include "platform/markdown/heading_ids.h"

#include <cstddef>

#include "platform/text/unicode.h"

namespace markdown {

std::string automaticHeadingId(std::string_view headingText) {
  std::string id;
  bool separatorPending = false;
  for (std::size_t i = 0; i < headingText.size();) {
    char32_t c = static_cast<unsigned char>(headingText[i]);
    bool kept;
    if (c < 0x80) {  // ASCII, most of the text: no table to look up
      kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      ++i;
    } else {
      std::size_t len = 0;
      c = unicode::decodeUtf8(headingText.substr(i), len);
      i += len;
      kept = unicode::isLetter(c) || unicode::isNumber(c);
      c = unicode::toLower(c);
    }
    if (!kept) {
      separatorPending = true;  // U+FFFD, the mark of an invalid byte, too
      continue;
    }
    if (separatorPending && !id.empty()) id += '-';
    separatorPending = false;
    unicode::appendUtf8(id, c);
  }
  if (id.empty()) return "empty";
  return id;
}

std::string AutomaticIds::claim(const std::string& id) {
  if (taken_.insert(id).second) return id;
  unsigned& suffix = nextSuffix_.try_emplace(id, 1).first->second;
  std::string candidate;
  do {
    candidate = id + '-' + std::to_string(suffix++);
  } while (!taken_.insert(candidate).second);
  return candidate;
}

std::string HeadingIdRegistry::unique(const std::string& id) {
  std::string x = id;
  for (auto it = counters_.find(x); it != counters_.end(); it = counters_.find(x)) {
    std::string next = x + '-' + std::to_string(it->second + 1);
    if (counters_.count(next) == 0) {
      it->second += 1;
      x = std::move(next);
    } else {
      x += "-1";
    }
  }
  counters_.emplace(x, 0);
  return x;
}

}  // namespace markdown
