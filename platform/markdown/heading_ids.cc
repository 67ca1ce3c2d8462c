#include "platform/markdown/heading_ids.h"

#include <array>
#include <cstring>

#include "platform/markdown/memory_budget.h"
#include "platform/text/unicode.h"

namespace markdown {

namespace {

// For each ASCII byte, the byte it stands for in an id (lower-cased), or 0
// for a separator.
constexpr std::array<char, 128> kAsciiIdByte = [] {
  std::array<char, 128> t{};
  for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = c;
  for (char c = 'a'; c <= 'z'; ++c) {
    t[static_cast<unsigned char>(c)] = c;
    t[static_cast<unsigned char>(c - 'a' + 'A')] = c;
  }
  return t;
}();

// "00" to "99": two digits a step, half the divisions.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// Appends "-" and `number` in decimal.
void appendSuffix(std::string& id, std::uint32_t number) {
  char text[11];
  char* first = text + sizeof text;
  while (number >= 100) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * (number % 100)], 2);
    number /= 100;
  }
  if (number >= 10) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * number], 2);
  } else {
    *--first = static_cast<char>('0' + number);
  }
  *--first = '-';
  id.append(first, static_cast<std::size_t>(text + sizeof text - first));
}

}  // namespace

std::string automaticHeadingId(std::string_view headingText) {
  std::string id;
  automaticHeadingId(headingText, id);
  return id;
}

void automaticHeadingId(std::string_view headingText, std::string& id) {
  // ASCII, most of the text, written in place: no Unicode table, and no
  // more bytes than it reads. Every separator is written as '-' unless one
  // stands before it (or nothing, as if one did): no branch that turns at
  // each word. One left at the end comes off after.
  id.resize(headingText.size());
  char* const out = id.data();  // a local: the stores need not reload it
  std::size_t length = 0;
  char last = '-';
  std::size_t i = 0;
  for (; i < headingText.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(headingText[i]);
    if (byte >= 0x80) break;
    char kept = kAsciiIdByte[byte];
    char written = kept != 0 ? kept : '-';
    out[length] = written;
    length += static_cast<std::size_t>(kept != 0 || last != '-');
    last = written;
  }
  bool separatorPending = length > 0 && last == '-';
  id.resize(length - separatorPending);
  while (i < headingText.size()) {
    std::size_t len = 0;
    char32_t c = unicode::decodeUtf8(headingText.substr(i), len);
    i += len;
    // U+FFFD, the mark of an invalid byte, separates too.
    bool kept = unicode::isLetter(c) || unicode::isNumber(c);
    if (!kept) {
      separatorPending = true;
      continue;
    }
    if (separatorPending && !id.empty()) id += '-';
    separatorPending = false;
    unicode::appendUtf8(id, unicode::toLower(c));
  }
  if (id.empty()) id = "empty";
}

HeadingIds::Suffixed HeadingIds::split(std::string_view id) {
  std::size_t dash = id.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == id.size() || id[dash + 1] == '0' ||
      id.size() - dash - 1 > 9) {
    return {};
  }
  std::uint32_t number = 0;
  for (char c : id.substr(dash + 1)) {
    if (c < '0' || c > '9') return {};
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return {id.substr(0, dash), number};
}

HeadingIds::Entry* HeadingIds::find(std::string_view id) {
  std::int32_t number = ids_.find(id);
  return number < 0 ? nullptr : &entries_[static_cast<std::size_t>(number)];
}

HeadingIds::Entry& HeadingIds::findOrAdd(std::string_view id) {
  std::size_t number = static_cast<std::size_t>(ids_.add(id));
  if (number == entries_.size()) budgeted(entries_).emplace_back();
  return entries_[number];
}

void HeadingIds::claimAutomatic(std::string_view headingText, std::string& id) {
  RecentText* recent = nullptr;
  if (!headingText.empty() && headingText.size() <= sizeof recent->text) {
    recent = &recent_[StringTable::hash(headingText) % kRecentTexts];
    if (recent->length == headingText.size() &&
        std::memcmp(recent->text, headingText.data(), headingText.size()) == 0) {
      id.assign(ids_.key(static_cast<std::int32_t>(recent->entry)));
      claimAt(recent->entry, id);
      return;
    }
  }
  automaticHeadingId(headingText, id);
  std::size_t self = indexOf(findOrAdd(id));
  if (recent != nullptr) {
    recent->length = static_cast<std::uint8_t>(headingText.size());
    std::memcpy(recent->text, headingText.data(), headingText.size());
    recent->entry = static_cast<std::uint32_t>(self);
  }
  claimAt(self, id);
}

void HeadingIds::claimAt(std::size_t self, std::string& id) {
  if (!entries_[self].claimed) {
    // Taken as one of the run of suffixes of its base?
    Suffixed s = split(id);
    const Entry* base = s.number == 0 ? nullptr : find(s.base);
    if (base == nullptr || s.number >= base->nextClaimSuffix) {
      entries_[self].claimed = true;
      if (s.number != 0) findOrAdd(s.base).claimedWithSuffix = true;
      if (!registryBuilt_) budgeted(claimLog_).push_back(std::uint64_t{self} << 32);
      return;
    }
  }
  const std::size_t baseLength = id.size();
  std::uint32_t suffix = 0;
  for (;;) {
    suffix = entries_[self].nextClaimSuffix++;
    id.resize(baseLength);
    appendSuffix(id, suffix);
    // Past the run handed out, only an id taken as it is can be in the way.
    if (!entries_[self].claimedWithSuffix) break;
    const Entry* e = find(id);
    if (e == nullptr || !e->claimed) break;
  }
  if (!registryBuilt_) budgeted(claimLog_).push_back(std::uint64_t{self} << 32 | suffix);
}

void HeadingIds::registerAutomatic() {
  registryBuilt_ = true;
  for (std::size_t i = 0; i < automaticPassed_; ++i) {
    result_.assign(ids_.key(static_cast<std::int32_t>(claimLog_[i] >> 32)));
    std::uint32_t suffix = static_cast<std::uint32_t>(claimLog_[i]);
    if (suffix != 0) appendSuffix(result_, suffix);
    enroll(result_, nullptr);
  }
  releaseCounted(claimLog_);
}

bool HeadingIds::registered(std::string_view id, std::uint32_t& counter, Entry** baseOut) {
  Suffixed s = split(id);
  Entry* base = nullptr;
  if (s.number != 0) {
    base = find(s.base);
    if (baseOut != nullptr) *baseOut = base;
    if (base == nullptr) return false;
  }
  // An id of the form base-N has an entry only when its base says so.
  if (base == nullptr || base->registeredWithSuffix) {
    const Entry* e = find(id);
    if (e != nullptr && e->registered) {
      counter = e->counter;
      return true;
    }
  }
  if (base != nullptr && s.number < base->registeredRun) {
    counter = 0;
    return true;
  }
  return false;
}

void HeadingIds::setCounter(std::string_view id, std::uint32_t counter) {
  Entry& e = findOrAdd(id);
  e.registered = true;
  e.counter = counter;
  Suffixed s = split(id);
  if (s.number != 0) findOrAdd(s.base).registeredWithSuffix = true;
}

void HeadingIds::enroll(std::string_view id, Entry* base) {
  Suffixed s = split(id);
  if (s.number != 0) {
    if (base == nullptr) base = &findOrAdd(s.base);
    if (s.number == base->registeredRun) {
      ++base->registeredRun;
      return;
    }
  }
  setCounter(id, 0);
}

std::string_view HeadingIds::unique(std::string_view id, bool automatic) {
  if (!registryBuilt_) {
    if (automatic) {
      ++automaticPassed_;
      return id;
    }
    registerAutomatic();
  }
  result_.assign(id);
  std::uint32_t counter = 0;
  Entry* base = nullptr;  // of result_ when it has the form base-N
  while (registered(result_, counter, &base)) {
    candidate_.assign(result_);
    appendSuffix(candidate_, counter + 1);
    std::uint32_t ignored = 0;
    if (!registered(candidate_, ignored, nullptr)) {
      setCounter(result_, counter + 1);
      result_.swap(candidate_);
    } else {
      result_ += "-1";
    }
    base = nullptr;
  }
  enroll(result_, base);
  return result_;
}

}  // namespace markdown
