// Typographic punctuation for the text runs of one rendered document:
// straight quotes become curly ones, dashes, ellipses, the (c) (r) (tm)
// signs and simple fractions become their HTML entities.
#pragma once

#include <string>
#include <string_view>

namespace markdown {

// One instance per document. It remembers whether a double and a single
// quote are open (both closed at the start), so a quote opened in one text
// run is closed in a later one.
class SmartPunctuation {
 public:
  // Appends `escapedRun` to `out` with the substitutions applied.
  // `escapedRun` is one text run escaped for HTML (a double quote arrives as
  // "&quot;"); the characters around a mark are judged within the run alone.
  // Only its '&'s must be escaped already: a '<', '>' or '"' still in it is
  // escaped here, the '"' counting as a quote as "&quot;" does, which spares
  // the writer a copy of most runs. Linear in the length of the run.
  void apply(std::string_view escapedRun, std::string& out);

 private:
  bool doubleOpen_ = false;
  bool singleOpen_ = false;
};

}  // namespace markdown
