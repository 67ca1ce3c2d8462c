// Typographic punctuation for the text runs of one rendered document:
// straight quotes become curly ones, dashes, ellipses, the (c) (r) (tm)
// signs and simple fractions become their HTML entities.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/markdown/html_out.h"

namespace markdown {

// One instance per document. It remembers whether a double and a single
// quote are open (both closed at the start), so a quote opened in one text
// run is closed in a later one.
class SmartPunctuation {
 public:
  // Appends `run`, one text run as it reads (not escaped), to `out`
  // escaped for HTML with the substitutions applied; the characters around
  // a mark are judged within the run alone. Linear in the length of the run.
  void apply(std::string_view run, std::string& out) {
    HtmlOut html(out);
    apply(run, 0, run.size(), html);
  }
  // The same for the part of `run` from `from` on whose substitutions begin
  // before `limit`, its neighbours judged as in the whole run; returns where
  // the next part starts (`limit`, or past a substitution that reaches
  // beyond it). The parts in order give apply(run, out): a long run can go
  // out a part at a time.
  std::size_t apply(std::string_view run, std::size_t from, std::size_t limit, HtmlOut& out);

 private:
  bool doubleOpen_ = false;
  bool singleOpen_ = false;
};

}  // namespace markdown
