// Scanners for the pieces of link syntax shared by inline links and
// reference definitions: labels, destinations and titles. Each takes the
// text and the position where the piece should start, and returns the
// position right after it, or npos when the piece is not there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace markdown {

inline constexpr std::size_t kNoMatch = std::string_view::npos;
inline constexpr std::size_t kMaxLabelLength = 999;

bool isAsciiPunct(char c);
inline bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Appends `raw` with its backslash escapes resolved.
void appendUnescaped(std::string& out, std::string_view raw);

// A label "[...]" at `pos`: at most 999 characters, no unescaped brackets,
// not blank. `label` receives the characters between the brackets.
std::size_t scanLinkLabel(std::string_view s, std::size_t pos, std::string_view& label);

// A destination "<...>" or a run without spaces or control characters whose
// parentheses balance; `dest` receives it with escapes resolved. The bare
// form must not be empty.
std::size_t scanLinkDestination(std::string_view s, std::size_t pos, std::string& dest);
// The same, giving `raw`, the destination as written: escapes unresolved,
// without the angle brackets. A part of `s`, copying nothing.
std::size_t scanLinkDestination(std::string_view s, std::size_t pos, std::string_view& raw);

// A title in double quotes, single quotes or parentheses; `title` receives
// it with escapes resolved.
std::size_t scanLinkTitle(std::string_view s, std::size_t pos, std::string& title);

// Skips spaces and tabs, with at most one line end among them.
std::size_t skipSpacesAndLineEnd(std::string_view s, std::size_t pos);

// The key under which a label is looked up: case folded, inner white space
// collapsed to one space, outer white space dropped.
std::string normalizeLabel(std::string_view label);
// The same, written over `key`.
void normalizeLabel(std::string_view label, std::string& key);

}  // namespace markdown
