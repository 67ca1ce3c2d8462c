// The quoting rule for texts shown to users: log values, %q in error messages.
#pragma once

#include <string>
#include <string_view>

namespace text {

// True when `s` must be quoted in a log record: it is empty, or holds an
// ASCII control character, a space, '=' or '"', or a non-ASCII character
// that is invalid UTF-8, U+FFFD, a Unicode space or not printable.
bool needsQuoting(std::string_view s);

// `s` between double quotes, with \" \\ \a \b \f \n \r \t \v, \xNN for other
// control characters, DEL and bytes of invalid UTF-8, \uNNNN / \UNNNNNNNN for
// other non-printable characters; printable characters unchanged.
std::string quote(std::string_view s);

// Appends quote(s) to `out`.
void appendQuoted(std::string& out, std::string_view s);

}  // namespace text
