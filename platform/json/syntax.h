// The syntax check that runs over the whole input before anything is
// decoded from it.
#pragma once

#include <string_view>

#include "platform/error/error.h"

namespace json {

// Deepest nesting of arrays and objects that is accepted.
constexpr int kMaxDepth = 10000;

// Succeeds when `data` is exactly one JSON value (RFC 8259), optionally
// preceded and followed by space, tab, CR and LF. Otherwise the error is
// "unexpected end of JSON input" when the data ends before a value is
// complete, or "invalid character 'c' <context> (line L, column C)" for the
// first byte that cannot continue it ("invalid character '}' after
// top-level value (line 3, column 1)"); lines count from 1 at each line
// feed, columns count characters from 1. The byte is shown as the Latin-1
// character of its value, except a typographic quotation mark (“ ” ‘ ’ „ «
// » and their kin), which is shown whole and followed by ": JSON needs
// straight quotes (\")".
// Works in one pass with an explicit stack; nesting does not use the C++
// stack.
Status checkSyntax(std::string_view data);

}  // namespace json
