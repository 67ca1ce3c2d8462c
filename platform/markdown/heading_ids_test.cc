#include "platform/markdown/heading_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/unicode.h"

namespace markdown {
namespace {

TEST(HeadingIdsTest, AutomaticHeadingId) {
  struct Case {
    const char* text;
    const char* id;
  };
  const Case cases[] = {
      {"Work Experience", "work-experience"},
      {"Skills & Tools", "skills-tools"},
      {"Caf\xC3\xA9 (2024)", "caf\xC3\xA9-2024"},
      {"*\xC3\x9C" "ber* uns", "\xC3\xBC" "ber-uns"},
      {"!!!", "empty"},
      {"", "empty"},
      {"  --lead and trail--  ", "lead-and-trail"},
      {"snake_case", "snake-case"},
      {"[Link](http://x.y)", "link-http-x-y"},
      {"&amp; co", "amp-co"},
      // Greek capitals by the simple mapping: no final sigma.
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x83"},
      // Numbers of every kind stay: superscript two (No), Roman numeral
      // twelve (Nl, lower-cased too), Arabic-Indic three (Nd).
      {"x\xC2\xB2 \xE2\x85\xAB \xD9\xA3", "x\xC2\xB2-\xE2\x85\xBB-\xD9\xA3"},
      {"\xE6\x97\xA5\xE6\x9C\xAC \xE3\x83\x86", "\xE6\x97\xA5\xE6\x9C\xAC-\xE3\x83\x86"},
      // A combining mark is not a letter, an emoji not a number.
      {"e\xCC\x81x", "e-x"},
      {"\xF0\x9F\x8E\x89 Party", "party"},
      // Invalid bytes separate like any other non-letter.
      {"a\xFF" "b", "a-b"},
      {"a\xC3", "a"},
      {"\xE2\x82" "b", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(automaticHeadingId(c.text), c.id) << c.text;
  }
}

// The automatic id made the plain way, a character at a time: what
// automaticHeadingId must agree with.
std::string plainHeadingId(std::string_view text) {
  std::string id;
  bool separated = false;
  while (!text.empty()) {
    std::size_t length = 0;
    const char32_t c = unicode::decodeUtf8(text, length);
    text.remove_prefix(length);
    // An invalid byte reads as U+FFFD, neither a letter nor a number.
    if (!unicode::isLetter(c) && !unicode::isNumber(c)) {
      separated = true;
      continue;
    }
    if (separated && !id.empty()) id += '-';
    separated = false;
    unicode::appendUtf8(id, unicode::toLower(c));
  }
  return id.empty() ? "empty" : id;
}

// Random texts of each length up to past three blocks of the ASCII path,
// every third one ASCII alone, each at the end of an allocation of its own
// length (a read past it is out of bounds) and starting at each alignment,
// written over the id of the text before.
TEST(HeadingIdsTest, AutomaticIdsAgreeWithACharacterAtATime) {
  const std::vector<std::string> ascii = {
      // Letters of both cases, digits, separators, words.
      "a", "Z", "q", "M", "7", "0", " ", "  ", "-", "_", ".", ",", "!", "(", "#", "\t", "{", "~", "@", "`", "[",
      "\x7F", "\x01", "Work", "EXPERIENCE", "2024", "x86", "snake_case", " -- ", "Internationalization",
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};
  std::vector<std::string> pieces = ascii;
  pieces.insert(pieces.end(), {
      // Letters: e acute, U umlaut, capital sigma, A with stroke (whose
      // lower case takes three bytes), Japanese, a capital of four bytes.
      "\xC3\xA9", "\xC3\x9C", "\xCE\xA3", "\xC8\xBA", "\xE6\x97\xA5", "\xE3\x83\x86", "\xF0\x90\x90\x80",
      // Numbers: superscript two, Roman numeral twelve, Arabic-Indic three.
      "\xC2\xB2", "\xE2\x85\xAB", "\xD9\xA3",
      // Neither: a combining mark, a no-break space, an emoji.
      "\xCC\x81", "\xC2\xA0", "\xF0\x9F\x8E\x89",
      // Invalid: lone bytes, truncated, overlong, a surrogate.
      "\xFF", "\x80", "\xC3", "\xE2\x82", "\xF0\x9F", "\xC0\xAF", "\xED\xA0\x80"});
  std::mt19937 random(48);
  std::string id = "left over";
  for (std::size_t length = 0; length <= 160; ++length) {
    for (std::size_t round = 0; round < 48; ++round) {
      const std::size_t choices = round % 3 == 0 ? ascii.size() : pieces.size();
      std::string text;
      while (text.size() < length) text += pieces[random() % choices];
      text.resize(length);  // a character cut short is invalid too
      const std::size_t offset = round % 16;
      std::unique_ptr<char[]> storage(new char[offset + length]);
      std::memcpy(storage.get() + offset, text.data(), length);
      automaticHeadingId(std::string_view(storage.get() + offset, length), id);
      ASSERT_EQ(id, plainHeadingId(text)) << testing::PrintToString(text);
    }
  }
}

std::vector<std::string> claimAll(const std::vector<std::string>& ids) {
  HeadingIds automatic;
  std::vector<std::string> out;
  std::string claimed;
  for (const std::string& id : ids) {
    automatic.claimAutomatic(id, claimed);  // each of these ids is its own automatic id
    out.push_back(claimed);
  }
  return out;
}

std::vector<std::string> uniqueAll(const std::vector<std::string>& ids) {
  HeadingIds registry;
  std::vector<std::string> out;
  for (const std::string& id : ids) out.emplace_back(registry.unique(id, false));
  return out;
}

using Ids = std::vector<std::string>;

TEST(HeadingIdsTest, AutomaticIdsTakeTheFirstFreeSuffix) {
  EXPECT_EQ(claimAll({"intro", "intro"}), (Ids{"intro", "intro-1"}));
  EXPECT_EQ(claimAll({"empty", "empty"}), (Ids{"empty", "empty-1"}));
  EXPECT_EQ(claimAll({"x", "x", "x"}), (Ids{"x", "x-1", "x-2"}));
  // A heading whose own id looks like a suffixed one.
  EXPECT_EQ(claimAll({"a", "a-1", "a"}), (Ids{"a", "a-1", "a-2"}));
  EXPECT_EQ(claimAll({"x-1", "x", "x"}), (Ids{"x-1", "x", "x-2"}));
  EXPECT_EQ(claimAll({"a", "a", "a-1"}), (Ids{"a", "a-1", "a-1-1"}));
  // Suffixes taken after an earlier search are still skipped.
  EXPECT_EQ(claimAll({"x", "x", "x-2", "x"}), (Ids{"x", "x-1", "x-2", "x-3"}));
}

TEST(HeadingIdsTest, RegistryFollowsCountersOfEachId) {
  EXPECT_EQ(uniqueAll({"intro", "intro"}), (Ids{"intro", "intro-1"}));
  EXPECT_EQ(uniqueAll({"x", "x", "x"}), (Ids{"x", "x-1", "x-2"}));
  EXPECT_EQ(uniqueAll({"a", "b", "a", "b"}), (Ids{"a", "b", "a-1", "b-1"}));
  // Automatic ids already distinct pass unchanged.
  EXPECT_EQ(uniqueAll({"intro", "intro-1", "intro-2"}),
            (Ids{"intro", "intro-1", "intro-2"}));
  // When the next numbered id is registered already, "-1" is appended to the
  // candidate, whose own counter then decides; the counter of the first
  // candidate is left as it was.
  EXPECT_EQ(uniqueAll({"x", "x-1", "x", "x"}), (Ids{"x", "x-1", "x-1-1", "x-1-2"}));
  EXPECT_EQ(uniqueAll({"x", "x", "x-1"}), (Ids{"x", "x-1", "x-1-1"}));
  EXPECT_EQ(uniqueAll({"x", "x", "x-2", "x"}), (Ids{"x", "x-1", "x-2", "x-1-1"}));
}

// Both passes as they are stated, one table of whole ids each: what
// HeadingIds must agree with.
class PlainHeadingIds {
 public:
  std::string claim(const std::string& id) {
    if (taken_.insert(id).second) return id;
    unsigned& suffix = nextSuffix_.try_emplace(id, 1).first->second;
    std::string candidate;
    do {
      candidate = id + '-' + std::to_string(suffix++);
    } while (!taken_.insert(candidate).second);
    return candidate;
  }
  std::string unique(const std::string& id) {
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

 private:
  std::set<std::string> taken_;
  std::map<std::string, unsigned> nextSuffix_;
  std::map<std::string, unsigned> counters_;
};

// Headings with automatic and explicit ids that collide in every way
// (repeated titles, titles that read as suffixed ids, explicit ids equal to
// automatic ones, "-0" and "-01" that are no suffixes), the second pass
// lagging behind the first by a few headings as the writer does.
TEST(HeadingIdsTest, BothPassesAgreeWithWholeIdTables) {
  const std::vector<std::string> pool = {"a",   "a-1", "a-2",   "a-1-1", "a-3", "b",
                                         "b-1", "a-0", "a-01",  "empty", "a-1-2", "b-2"};
  std::mt19937 random(18);
  for (int round = 0; round < 300; ++round) {
    HeadingIds ids;
    PlainHeadingIds plain;
    struct Heading {
      std::string id;
      bool automatic;
    };
    std::vector<Heading> pending;  // claimed, not yet written
    std::size_t count = 1 + random() % 40;
    bool explicitOnes = round % 3 != 0;  // every third round automatic only
    for (std::size_t i = 0; i <= count; ++i) {
      if (i < count) {
        const std::string& id = pool[random() % pool.size()];
        if (explicitOnes && random() % 4 == 0) {
          pending.push_back({id, false});
        } else {
          std::string claimed;
          ids.claimAutomatic(id, claimed);  // the pool's ids are their own automatic ids
          ASSERT_EQ(claimed, plain.claim(id)) << "round " << round;
          pending.push_back({claimed, true});
        }
      }
      // The writer catches up now and then, and at the end.
      while (!pending.empty() && (i == count || random() % 3 == 0)) {
        const Heading& h = pending.front();
        ASSERT_EQ(std::string(ids.unique(h.id, h.automatic)), plain.unique(h.id)) << "round " << round;
        pending.erase(pending.begin());
      }
    }
  }
}

// The texts of headings, repeated: titles that give one id from different
// texts, texts too long to be remembered as they are, more distinct texts
// than are remembered at once; suffixes of one to five digits.
TEST(HeadingIdsTest, RepeatedTextsClaimAsTheirIdsDo) {
  std::vector<std::string> pool = {"Experience", "experience", "EXPERIENCE!", "", "!!!",
                                   "Caf\xC3\xA9 (2024)", "x-1", "x",
                                   "A title longer than twenty-seven bytes", "A title longer than twenty-seven bytes!"};
  for (int i = 0; i < 600; ++i) pool.push_back("Title " + std::to_string(i));
  std::mt19937 random(7);
  HeadingIds ids;
  PlainHeadingIds plain;
  std::string id;
  for (int i = 0; i < 40000; ++i) {
    // Half the headings from three texts of one id, whose suffixes reach
    // five digits.
    const std::string& text = pool[random() % 2 == 0 ? random() % 3 : random() % pool.size()];
    ids.claimAutomatic(text, id);
    ASSERT_EQ(id, plain.claim(automaticHeadingId(text))) << "heading " << i << ": " << text;
  }
}

// Ids are kept as where they stand in the source, and made again from
// there whenever a lookup compares them: ATX headings' ids from the rest of
// their lines (with closing marks and every kind of line end), setext
// headings' from their texts (of several lines), explicit ids where they
// stand before their '}'; over tables grown many times, with texts that
// give one id, in both passes.
TEST(HeadingIdsTest, IdsKeptAsThePlaceOfTheirTextCompareAsTheirText) {
  const std::vector<std::string> texts = {"Experience", "experience ##", "EXPERIENCE!", "Caf\xC3\xA9 (2024)",
                                          "caf\xC3\xA9 2024", "x-1", "X 1", "x", "Summary", "summary #"};
  std::mt19937 random(27);
  enum class Form { kAtx, kSetext, kExplicit };
  struct Heading {
    Form form;
    std::size_t at;  // ATX: where the line goes on after "## "; else where the text or id starts
    std::size_t length;
    std::string text;
  };
  std::string source;
  std::vector<Heading> headings;
  for (int i = 0; i < 30000; ++i) {
    std::string text = random() % 3 == 0 ? texts[random() % texts.size()] : "Title " + std::to_string(random() % 5000);
    const char* end = i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r";
    switch (random() % 3) {
      case 0:
        source += "## ";
        headings.push_back({Form::kAtx, source.size(), text.size(), text});
        source += text + end;
        break;
      case 1: {
        // A setext heading's text, on two lines when it has a space.
        std::string lines = text;
        if (std::size_t space = lines.find(' '); space != std::string::npos) lines[space] = '\n';
        headings.push_back({Form::kSetext, source.size(), lines.size(), lines});
        source += lines + "\n---\n";
        break;
      }
      default: {
        std::string id = automaticHeadingId(text);
        source += "# Heading {#";
        headings.push_back({Form::kExplicit, source.size(), id.size(), id});
        source += id + "}" + end;
      }
    }
  }
  HeadingIds ids(source);
  PlainHeadingIds plain;
  std::string id;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    const Heading& h = headings[i];
    std::string_view inSource(source.data() + h.at, h.length);
    if (h.form == Form::kExplicit) {
      ASSERT_EQ(std::string(ids.unique(inSource, false)), plain.unique(h.text)) << "heading " << i;
      continue;
    }
    std::string_view explicitId;
    if (h.form == Form::kAtx) {
      ids.claimAutomatic(atxHeadingText(inSource, explicitId), id, h.at);
      ASSERT_EQ(id, plain.claim(automaticHeadingId(atxHeadingText(h.text, explicitId)))) << "heading " << i;
    } else {
      ids.claimAutomatic(inSource, id);
      ASSERT_EQ(id, plain.claim(automaticHeadingId(h.text))) << "heading " << i;
    }
    ASSERT_EQ(std::string(ids.unique(id, true)), plain.unique(id)) << "heading " << i;
  }
}

}  // namespace
}  // namespace markdown
