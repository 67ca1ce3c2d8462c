// HTML character references: the named references of HTML5 and the numeric
// ones, decoded as a browser would decode them.
#pragma once

#include <string>
#include <string_view>

namespace markdown {

// Looks up the named reference `name` (without the '&' and the ';', case
// sensitive, e.g. "eacute"). On success appends its text in UTF-8 to `utf8`
// and returns true; otherwise leaves `utf8` alone and returns false.
bool lookupNamedReference(std::string_view name, std::string& utf8);

// Returns `text` with every character reference replaced by the characters it
// stands for. Named references need their closing ';'; numeric ones
// ("&#233;", "&#xE9;") are decoded with or without it, 0, surrogates and
// values above U+10FFFF giving U+FFFD and 0x80-0x9F mapped as windows-1252.
// Whatever is not a reference is copied unchanged.
std::string decodeCharacterReferences(std::string_view text);

}  // namespace markdown
