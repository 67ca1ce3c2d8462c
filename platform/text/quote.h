// The quoting rule for texts shown to users: log values, %q in error messages.
#pragma once

#include <string>
#include <string_view>

namespace text {

// True when `s` must be quoted in a log record: it is empty, or holds an
// ASCII control character, a space, '=' or '"', or a non-ASCII character
// that is invalid UTF-8, U+FFFD, a Unicode space or not printable.
// A backslash or DEL alone does not call for quoting.
bool needsQuoting(std::string_view s);

// `s` between double quotes, with \" \\ \a \b \f \n \r \t \v, \xNN for other
// control characters, DEL and bytes of invalid UTF-8, \uNNNN / \UNNNNNNNN for
// other non-printable characters; printable characters unchanged. Hex digits
// are lower case.
std::string quote(std::string_view s);

// Appends quote(s) to `out`.
void appendQuoted(std::string& out, std::string_view s);

// Appends `s` bare when it does not need quoting, else quote(s).
void appendMaybeQuoted(std::string& out, std::string_view s);

// The character `c` between single quotes, escaped like quote() does; a
// single quote is written as '\'' and a double quote as '"'. Used to show an
// offending byte in decoder messages (a byte of 0x80 or above is passed as
// the Latin-1 character with that code point).
std::string quoteChar(char32_t c);

}  // namespace text
